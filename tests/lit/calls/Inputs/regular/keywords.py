def f(x: uint8, y: uint8 = 5, z: uint8 = 7) -> uint8:
    return x


def wide(w: uint16):
    pass


def main():
    f(1, y=2)
    wide(5)
    foo(3)
