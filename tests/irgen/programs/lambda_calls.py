# Lambdas called with constants, run-time values and keywords, reading a
# local of the enclosing function; each call expanded under a prefix of its own.
def run(y: uint8) -> uint8:
    inc = lambda x: x + 1
    add = lambda a, b: a * 10 + b
    p = inc(4)
    q = inc(y)
    r = add(y, 3)
    s = add(b=y, a=2)
    t = inc(inc(y))
    scale = lambda x: x * y
    u = scale(2)
    return p + q + r + s + t + u


def main():
    n = run(5)
    m = run(1)
    check(n, m)
