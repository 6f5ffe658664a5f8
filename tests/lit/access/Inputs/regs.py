from tevko.types import ptr

PORTB: ptr[uint8] = ptr(0x25)
TCNT: ptr[uint16] = ptr(0x84)


def main():
    x = PORTB[3]
    y = PORTB.value
    z = TCNT.value
    check(x, y, z)
