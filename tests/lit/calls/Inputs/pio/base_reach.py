@asm_pio(out_init=(PIO.OUT_LOW, PIO.OUT_LOW, PIO.OUT_LOW, PIO.OUT_LOW))
def prog():
    out(pins, 4)


def main():
    StateMachine(0, prog, out_base=28)
