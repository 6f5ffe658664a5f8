def f(n: uint8):
    for i in range(n):
        pass


def wide():
    for i in range(1000):
        pass


def down():
    for i in range(10, -1, -1):
        pass


def pair():
    for a, b in range(3):
        pass


def signed_step(n: uint8, s: int8):
    for i in range(0, n, s):
        pass


def main():
    f(3)
    wide()
    down()
    pair()
    signed_step(9, 2)
