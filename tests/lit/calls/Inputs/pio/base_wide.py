@asm_pio()
def prog():
    nop()


def main():
    StateMachine(0, prog, set_base=32)
