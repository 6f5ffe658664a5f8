# An error passes up through functions without a try to the first caller
# whose handler takes it; nothing after a failing call runs on the way.
def inner(n: uint8) -> uint8:
    if n > 3:
        raise ValueError
    return n + 1


def middle(n: uint8) -> uint8:
    v = inner(n)
    check(v)
    return v * 2


def outer(n: uint8) -> uint8:
    return middle(n) + 1


def step(n: uint8):
    outer(n)
    check(50 + n)


def main():
    a = 0
    try:
        a = outer(2)
    except ValueError:
        a = 100
    b = 0
    try:
        b = outer(9)
    except ValueError:
        b = 100
    c = 0
    try:
        step(1)
        step(8)
        c = 1
    except KeyError:
        c = 2
    except ValueError:
        c = 3
    check(a, b, c)
