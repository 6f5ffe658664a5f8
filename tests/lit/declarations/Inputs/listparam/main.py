from tevko.types import uint8

def total(xs: list[uint8]) -> uint8:
    return 0

def main():
    pass
