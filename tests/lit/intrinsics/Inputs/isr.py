from tevko.types import compile_isr, funcref, _set_irq_zca_arg

led: uint8 = 0


def on_tick(led: Led):
    pass


def tick():
    pass


def main():
    compile_isr(0, 3)
    _set_irq_zca_arg(on_tick, led)
    compile_isr(on_tick, 7)
    compile_isr(tick, 4)
    compile_isr(tick, 9)
    f = funcref(tick)
    check(f)
