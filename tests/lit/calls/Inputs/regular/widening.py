def wide(w: uint16):
    pass


def narrow(n: uint8):
    pass


def pass_on(v: uint8, w: uint16):
    wide(v)
    narrow(w)
    greet("hello")


def greet(text: const[str]):
    pass


def main():
    pass_on(1, 2)
