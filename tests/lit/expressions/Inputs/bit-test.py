from tevko.types import ptr, uint8
PORTB: ptr[uint8] = ptr(0x25)
def main():
    if PORTB[3]:
        x = 1
