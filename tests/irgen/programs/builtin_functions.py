# Builtins folded at compile time and lowered at run time: len, abs, min,
# max, sum, pow, int.from_bytes, ord, chr, any, all and the casts.
def pick(v: int16) -> int16:
    return v


def noted(v: uint8) -> uint8:
    check(v)
    return v


def main():
    a = pick(-9)
    b = pick(4)
    z = pick(0)
    d = {1: 2, 3: 4}
    check(len("héllo"), len([1, 2, 3]), len(d), len((1, 2)))
    check(abs(-128), abs(a), abs(b), min(3, 7, 1), max(3, 7, 1), min(a, 5), max(b, 5), max(2, 2))
    check(sum([1, 2, 3]), sum([a, b, 10]), pow(2, 10), pow(3, 0))
    check(int.from_bytes([0x34, 0x12], "little"), int.from_bytes([0x34, 0x12], "big"))
    check(ord("A"), ord(chr(66)), int(any([0, 0])), int(all([])), any([z, b]), all([b, z]), all([b, a]))
    check(uint8(300), int8(200), int16(70000), int(3.9), uint8(a), int8(b + 130), uint16(b + 65535))
    check(any([noted(1), z]), all([noted(0), b]))
