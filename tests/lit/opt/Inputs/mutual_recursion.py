def a(n: uint8):
    b(n)


def b(n: uint8):
    if n > 0:
        a(n - 1)


def main():
    a(3)
