# A comprehension over a named array and `in` a named array read its
# elements as they are where the expression stands, at top level and in
# functions.
# library: yes
import drivers.uart
from tevko.types import *

codes: uint8[3] = [10, 20, 30]
scaled = [c + 1 for c in codes]
print(scaled[0], scaled[2], len(scaled))
buf = bytearray(3)


def has(v: uint8) -> bool:
    return v in codes


def main():
    buf[1] = 7
    print(has(20), has(5), 7 in buf, 8 not in buf, 30 not in codes)
    xs = [3, 1, 4, 1, 5]
    print(5 in xs, 2 in xs)
    xs[3] = 2
    print(2 in xs, 1 in xs)
    doubled = [x * 2 for x in xs]
    print(doubled[0], doubled[3], len(doubled))
    codes[0] = 5
    print(has(5), has(10))
    table: uint16[3] = [c * 100 for c in codes]
    print(table[0], table[2])
    squares: int16[5] = [-x * x for x in xs]
    print(squares[1], squares[4])
