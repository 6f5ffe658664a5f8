@asm_pio()
def p():
    x = 1
    nop()


def main():
    pass
