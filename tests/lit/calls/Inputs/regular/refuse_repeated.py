class Point:
    x: uint8 = 0


def f(x: uint8, y: uint8 = 5, z: uint8 = 7) -> uint8:
    return 0


def main():
    f(1, y=1, y=2)
