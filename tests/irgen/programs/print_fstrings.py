# f-strings written by print: format specifications in every base, widths,
# zero fill, signed and unsigned values, and booleans.
# library: yes
import drivers.uart


def fmt(x: uint8, y: int16, z: uint32, w: int32):
    print(f"{x:08x}|{x:X}|{x:b}|{x:o}|{x:5}|{x:05d}")
    print(f"{y}|{y:d}|{y:6}|{y:06}|{y:x}")
    print(f"{z}|{z:x}|{w}|{w:012d}|{w:X}")
    print(f"x={x} y={y} {True}!")
    print(f"{x + 1} and {y * 2}", f"{2.5}")


def main():
    fmt(171, -42, 4000000000, -123456)
    fmt(0, 7, 1, 2147483647)
    flag = False
    print(f"{flag}")
    check(1)
