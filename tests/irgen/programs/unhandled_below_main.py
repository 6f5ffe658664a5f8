# An error no function handles, raised two calls below main, ends the program
# with its code at once.
def deep(n: uint8):
    check(n)
    if n > 1:
        raise IndexError
    check(99)


def mid(n: uint8):
    deep(n)
    check(98)


def main():
    check(1)
    mid(1)
    mid(5)
    check(2)
