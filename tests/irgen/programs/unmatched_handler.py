# A try whose handler does not match passes the error on: its function fails
# too, and main ends with the error's code.
def f(x: uint8):
    if x > 3:
        raise TypeError


def g(x: uint8):
    try:
        f(x)
    except ValueError:
        pass
    check(x)


def main():
    g(1)
    g(5)
    check(2)
