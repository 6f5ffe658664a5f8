@asm_pio()
def prog():
    nop()


def main():
    f = 2000
    StateMachine(0, prog, freq=f)
