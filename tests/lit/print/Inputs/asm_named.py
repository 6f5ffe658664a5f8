def main():
    x: uint8 = 5
    asm("ldi r24, {x}")
