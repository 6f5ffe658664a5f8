def f(x: uint8):
    if x > 3:
        raise ValueError


def g(x: uint8):
    f(x)


def main():
    g(5)
