# Builtin results printed: len, abs, min, max, sum over an array kept in
# memory, divmod with floor semantics and wide quotients, pow,
# int.from_bytes, any and all (comparisons print through int()), and the
# length of a typed list.
# library: yes
import drivers.uart


def pick(v: int16) -> int16:
    return v


def main():
    a: uint8[3] = [1, 2, 3]
    i = 1
    a[i] = 5
    n = pick(-9)
    z = pick(0)
    print(len("héllo"), len([1, 2, 3]), abs(-128), abs(n), min(3, 7, 1), max(n, 4))
    print(sum(a), sum([n, 10]))
    q, r = divmod(-7, 2)
    print(q, r)
    q2, r2 = divmod(-100000, 1)
    print(q2, r2)
    q3, r3 = divmod(n, 4)
    print(q3, r3)
    print(pow(3, 4), pow(2, 20), int.from_bytes([0x34, 0x12], "little"), int.from_bytes([0x34, 0x12], "big"))
    print(int(any([z, n])), int(all([z, n])), int(n < 0))
    xs: list[uint8] = []
    xs.append(3)
    xs.append(4)
    print(len(xs))
    check(q, r)
