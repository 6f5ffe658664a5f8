# An interrupt handler bound to one instance counts in that instance's field
# each time its vector fires.
# interrupts: 7 7 7
# cpython: no
# call: check(1)
# call: check(2)
# call: check(3)
from tevko.types import compile_isr, _set_irq_zca_arg


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin
        self.count = 0


led = Led(5)


def on_tick(l: Led):
    l.count = l.count + 1
    check(l.count)


def main():
    _set_irq_zca_arg(on_tick, led)
    compile_isr(on_tick, 7)
