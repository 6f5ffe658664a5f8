def f(k: uint8) -> uint8:
    buf: bytearray = bytearray(4)
    return buf[k]


def g() -> uint8:
    s = "abc"
    return s[1]


def h(k: uint8) -> uint8:
    s = "abc"
    return s[k] + s[k]


def main():
    buf: bytearray = bytearray([1, 2, 3, 4, 5])
    buf[::-1]
    buf[3:0:-1]
    buf[10::-2]
