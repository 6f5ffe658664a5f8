# Augmented assignment: a parameter bound to a constant is stored before it
# is updated, and an update of an aliased parameter leaves the caller's
# variable alone.
@inline
def bump(x: uint8) -> uint8:
    x += 3
    return x


@inline
def inc(p: uint8) -> uint8:
    p += 1
    return p


def total(n: uint8) -> uint16:
    s: uint16 = 0
    for i in range(n):
        s += i
        s <<= 1
    return s


def main():
    y = bump(4)
    a: uint8 = 5
    b = inc(a)
    t = total(5)
    check(y, a, b, t)
