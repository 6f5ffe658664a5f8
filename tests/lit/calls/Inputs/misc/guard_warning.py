def f(n: uint8):
    if n > 7:
        raise CompileError("pin too high")


def main():
    f(3)
