@asm_pio()
def prog():
    nop()


def start():
    StateMachine(0, prog, freq=2000)
