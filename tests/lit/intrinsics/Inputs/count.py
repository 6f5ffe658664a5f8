from tevko.types import compile_isr


def main():
    compile_isr(main)
