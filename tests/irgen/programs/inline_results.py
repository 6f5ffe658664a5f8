# An inline result has a compile-time value only when every return that can
# run agrees; a return under try/finally runs the finally it leaves.
@inline
def pick(c: uint8) -> uint8:
    if c > 0:
        return 1
    return 2


@inline
def plus10(v: uint8) -> uint8:
    return v + 10


def f(c: uint8) -> uint8:
    return plus10(pick(c))


@inline
def clamp(n: uint8) -> uint8:
    try:
        return n
    finally:
        if n > 2:
            return 9


def g(n: uint8) -> uint8:
    return clamp(n)


def main():
    a = f(0)
    b = f(3)
    c = pick(5)
    d = g(1)
    e = g(5)
    check(a, b, c, d, e)
