from tevko.types import compile_isr
import drivers.timer


def tick():
    pass


def main():
    compile_isr(tick, 7)
