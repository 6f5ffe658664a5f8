# Names read from every scope a function sees: its parameters and locals,
# an enclosing function's, the module's, a loop variable after its loop.
# library: yes
import drivers.uart

limit: int = 3


def total(n: int) -> int:
    acc: int = 0
    for i in range(n):
        acc += i
    return acc + i


def scaled(a: int) -> int:
    @inline
    def by(b: int) -> int:
        return a * b + limit
    return by(2)


def main():
    print(total(4), scaled(5))
    squares: uint8[4] = [k * k for k in range(4)]
    print(squares[3])
