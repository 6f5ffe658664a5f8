def handler():
    pass


def main():
    buf: bytearray = bytearray(4)
    a: const = 300
    b: const = -5
    c: const = 70000
    d: const = 7
    x: uint8
    line: bytearray = input("> ", maxlen=16)
    cb: Callable = handler
    fill(9)


def fill(k: uint8):
    mixed: bytearray = bytearray([1, k, 3])
    plain = bytearray(1)
