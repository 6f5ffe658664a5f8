def f(n: uint8) -> uint8:
    return f(n)


def main():
    f(1)
