from tevko.types import ptr

PORTB: ptr[uint8] = ptr(0x25)


def main():
    x = PORTB[9]
