# A local first given a value by a tuple assignment takes that value's type
# as an assignment would (a constant makes it a 32-bit number), so a sum
# that grows past a byte in a loop is kept whole.
# library: yes
import drivers.uart


def fib(n: int) -> int:
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a


def spread(x: int):
    lo, hi = x - 300, x + 300
    lo, hi = hi, lo
    print(lo, hi)


print(fib(20), fib(1))
spread(5)
