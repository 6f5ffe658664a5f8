def f(x: uint8):
    if x > 3:
        raise ValueError


def g(x: uint8):
    try:
        f(x)
    except Exception:
        foo(1)


def h(x: uint8):
    try:
        f(x)
    except:
        foo(2)


def main():
    g(5)
    h(6)
