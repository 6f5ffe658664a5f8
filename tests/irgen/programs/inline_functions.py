# Inline functions: nested, with defaults and keywords, with constant and
# run-time arguments, writing their own parameter, and an inline call as the
# argument of another call of the same function.
@inline
def scale(v: uint8, by: uint8 = 2) -> uint8:
    return v * by


@inline
def offset(v: uint8, d: uint8 = 1) -> uint8:
    return scale(v) + d


@inline
def bump(p: uint8) -> uint8:
    p = p + 1
    return p


def run(n: uint8) -> uint8:
    return offset(n, d=3)


def main():
    a = scale(3)
    b = scale(3, by=4)
    c = offset(2)
    d = run(5)
    n = run(0)
    e = bump(n)
    f = bump(n)
    g = bump(4)
    h = scale(scale(2), by=scale(1))
    check(a, b, c, d, e, f, g, h, n)
