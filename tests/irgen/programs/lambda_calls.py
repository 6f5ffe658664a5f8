# Lambdas called with constants, run-time values and keywords, each call
# expanded in place under a prefix of its own.
def run(y: uint8) -> uint8:
    inc = lambda x: x + 1
    add = lambda a, b: a * 10 + b
    p = inc(4)
    q = inc(y)
    r = add(y, 3)
    s = add(b=y, a=2)
    t = inc(inc(y))
    return p + q + r + s + t


def main():
    n = run(5)
    m = run(1)
    check(n, m)
