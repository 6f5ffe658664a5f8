@asm_pio(set_init=PIO.OUT_LOW)
def blink():
    wrap_target()
    set(pins, 1) [31]
    nop() [31]
    set(pins, 0) [31]
    nop() [31]
    wrap()


def main():
    StateMachine(0, blink, freq=2000, set_base=25)
