# f-strings and joins assigned to names become run-time string buffers that
# print, len and the UART text methods read.
# library: yes
import tevko.strfmt as _tevko_strfmt
import drivers.uart


def label(x: uint8, y: int16) -> uint16:
    s = f"value={x}, {y}"
    print(s)
    s = f"n={x:04x}"
    print(s, len(s))
    s = f"{y:06d}"
    print(s, f"[{s}]")
    return len(s)


def main():
    n = label(200, -17)
    codes: uint8[6] = [104, 101, 108, 108, 111, 33]
    word = "".join([chr(c) for c in codes])
    print(word, len(word))
    t = "-".join(["a", "b", "c"])
    print(t)
    check(n)
