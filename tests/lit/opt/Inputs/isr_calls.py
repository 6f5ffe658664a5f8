def fail(n: uint8):
    if n > 3:
        raise ValueError


@interrupt(5)
def isr():
    fail(7)


def main():
    pass
