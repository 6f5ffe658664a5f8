# Tuple unpacking: a swap reads both values first, a loop's unpacked names
# stay run-time values, the starred form keeps the targets' types.
def fib_over(limit: uint16) -> uint16:
    a, b = 0, 1
    while a < limit:
        a, b = b, a + b
    return a


def swap(a: uint8, b: uint8) -> uint16:
    a, b = b, a
    return a * 10 + b


def main():
    f = fib_over(100)
    s = swap(3, 4)
    first, *rest = 1000, 2, 3
    x: int16 = 0
    x, *r = -5, 1
    check(f, s, first, x)
