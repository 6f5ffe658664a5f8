@asm_pio(sideset_init=PIO.OUT_LOW, sideset_opt=True, out_init=(PIO.OUT_LOW, PIO.OUT_LOW), out_shiftdir=PIO.SHIFT_RIGHT, autopull=True, pull_thresh=8)
def tx():
    pull().side(1)
    out(pins, 2) [3]


def main():
    StateMachine(0, tx, freq=1000000, out_base=4, sideset_base=6)
