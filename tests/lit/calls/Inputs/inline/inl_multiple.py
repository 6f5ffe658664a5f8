@inline
def add(a: uint8, b: uint8 = 1) -> uint8:
    return 0


def main():
    add(1, a=2)
