# `REG.value op= f()` reads the register before the call runs, as the other
# augmented targets are read before a call in the value.
# cpython: no
# registers: 0x25=0x10
# call: check(18, 998)
from tevko.types import ptr

PORTB: ptr[uint8] = ptr(0x25)
TCNT: ptr[uint16] = ptr(0x84)


def bump() -> uint8:
    PORTB.value = 1
    TCNT.value = 500
    return 2


def main():
    PORTB.value += bump()
    first = PORTB.value
    TCNT.value = 1000
    TCNT.value -= bump()
    check(first, TCNT.value)
