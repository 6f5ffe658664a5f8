@inline
def pin(n: uint8):
    if n > 7:
        raise CompileError("pin too high")


def main():
    pin(3)
    pin(9)
