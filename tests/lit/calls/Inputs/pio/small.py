@asm_pio()
def prog():
    nop()


def main():
    StateMachine(0, prog, freq=2000)
    StateMachine(prog)
