from tevko.types import compile_isr


def h():
    pass


def main(v: uint8):
    compile_isr(h, v)
