# Augmented assignment on the fields of an instance held in a byte array,
# and on single bits of a register.
# cpython: no
# registers: 0x25=0x10
# call: check(7, 1000, 26)
from tevko.types import ptr

PORTB: ptr[uint8] = ptr(0x25)


class Counter:
    def __init__(self, start: uint8):
        self.n = start
        self.total: uint16 = 0

    def get(self) -> uint8:
        return self.n


def main():
    c = Counter(3)
    c.n += 4
    c.total += 1000
    PORTB[3] ^= 1
    PORTB[1] |= 1
    PORTB[4] &= 1
    PORTB[4] |= 1
    check(c.n, c.total, PORTB.value)
