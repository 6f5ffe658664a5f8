from tevko.types import ptr, uint8
UDR0: ptr[uint8] = ptr(0xC6)
def main():
    x: uint8 = UDR0
