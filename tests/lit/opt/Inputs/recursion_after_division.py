def divide():
    for i in range(3):
        foo(100 // i)


def f(n: uint8) -> uint8:
    return g(n)


def g(n: uint8) -> uint8:
    return f(n)


def main():
    divide()
    f(1)
