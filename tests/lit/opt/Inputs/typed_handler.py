def f(x: uint8):
    if x > 3:
        raise TypeError


def g(x: uint8):
    try:
        f(x)
    except ValueError:
        pass


def main():
    g(5)
