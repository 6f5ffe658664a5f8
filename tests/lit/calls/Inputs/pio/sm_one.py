@asm_pio()
def prog():
    nop()


def main():
    StateMachine(1, prog)
