def g(y: uint8):
    f = lambda x: x + 1
    foo(f(4))
    foo(f(y))


def main():
    g(2)
