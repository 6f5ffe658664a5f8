# An unannotated local first given a narrow value and then stepped holds
# every value it reaches: a uint16 parameter's copy stepped by -70000 printed
# 2136, and a bytearray element added to itself printed 144 for 400. A
# uint16 shifted left (held as uint32) and stepped below zero printed
# 4294966224, and so did a remainder by a run-time divisor and a product of
# two uint16 casts; a copy of such a uint32 local (`w = v` or `w = v << 0`)
# stepped below zero printed 4294967269, and a name first given a cast
# (`s = int8(G)`) and stepped by -264 printed 25 for -231.
# library: yes
import drivers.uart
from tevko.types import *

buf = bytearray(4)
buf[1] = 200
buf[2] = 3


def byte_of(i: uint8) -> uint8:
    return buf[i]


def stepped(v: uint16):
    w = v
    w -= 70000
    print(w)
    t = buf[1]
    t += buf[1]
    print(t)
    u = buf[1]
    u = u * 3
    print(u)
    d = buf[2]
    d = 2 * d - 10
    print(d)
    s = buf[2]
    s <<= 8
    print(s)
    c = byte_of(1)
    for k in range(3):
        c += c
    print(c)
    a, b = buf[1], buf[2]
    a += a
    b -= 5
    print(a, b)


@inline
def doubled(i: uint8) -> int:
    x = buf[i]
    x += x
    return x


wide: uint16 = 539


def in_loop():
    s = wide << 1
    for k in range(1):
        s = 6 - s
    print(s)
    r = wide % (wide % 7 + 1)
    for k in range(2):
        r = 2 * r - 32
    print(r)
    sq = uint16(buf[2]) * uint16(buf[1])
    for k in range(3):
        sq = 112 - sq
    print(sq)
    n = buf[2]
    while n < 300:
        n += buf[1]
    print(n)
    p = (11 // (wide % 7 + 1)) * (wide % 4)
    q = p << 0
    q -= 30
    w = p
    w -= 30
    print(p, q, w)
    c8 = int8(wide % 100)
    for k in range(1):
        c8 -= int16(wide % 100) << 3
    print(c8)


stepped(6600)
print(doubled(1))
in_loop()
