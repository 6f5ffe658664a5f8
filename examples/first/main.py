# The smallest complete program: the chip module in tevko/chips/ names the
# target, the types module brings the fixed-width integer names.
from tevko.types import uint8


def main():
    pass
