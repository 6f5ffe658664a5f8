@asm_pio()
def prog():
    nop()


def main():
    n = 0
    StateMachine(n, prog)
