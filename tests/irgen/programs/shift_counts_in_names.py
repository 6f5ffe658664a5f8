# A shift count kept in a local given a mask or a remainder (`k = n & 7`)
# needs no guard while the code since runs straight from that store; a count
# stepped past the mask, given another value on one branch, written later in
# a loop, or kept in a global a call may change is still shifted as Python
# shifts it.
from tevko.types import *

wide: uint8 = 0


def bump():
    global wide
    wide = 40


def masked(x: uint32, n: uint8) -> uint32:
    k = n & 7
    j = n % 16
    return (x << k) + (x >> j)


def stepped(x: uint32, n: uint8) -> uint32:
    k = n & 7
    k += 30
    return x >> k


def branched(x: int32, n: uint8, far: uint8) -> int32:
    k = n % 8
    if far > 0:
        k = n
    return x >> k


def looped(x: uint32, n: uint8) -> uint32:
    total: uint32 = 0
    k: uint16 = n & 3
    for i in range(3):
        total += x >> k
        k = n + i * 20
    return total


def shared(x: uint32, n: uint8) -> uint32:
    global wide
    wide = n & 7
    bump()
    return x >> wide


def main():
    for n in [0, 3, 7, 9, 40, 255]:
        check(n, masked(3000000, n), stepped(4000000000, n), branched(-1000000, n, 0), branched(-1000000, n, 1))
        check(looped(1000000000, n), shared(4000000000, n))
