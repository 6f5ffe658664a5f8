@inline
def g(a: uint8) -> uint8:
    return a + 1


def f(y: uint8):
    x = g(y)
    z = g(y + 1)
    check(x, z)
