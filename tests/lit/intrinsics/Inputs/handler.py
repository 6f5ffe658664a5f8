from tevko.types import compile_isr


def main():
    compile_isr(1 + 1, 3)
