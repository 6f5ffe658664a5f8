# Unrolled for loops: break and continue in every form, loop variables bound
# under local names, Python's slice rule for a negative step.
i: uint8 = 7


def enum_sum() -> uint16:
    s: uint16 = 0
    for k, v in enumerate([10, 20]):
        s = s + k * v
    return s


def enum_skip() -> uint16:
    s: uint16 = 0
    for k, v in enumerate([10, 20, 30]):
        if k == 1:
            continue
        s = s + v
    return s


def range_break() -> uint16:
    s: uint16 = 0
    for j in (range(5)):
        if j == 3:
            break
        s = s + j
    return s


def slices() -> uint16:
    a: uint8[5] = [1, 2, 3, 4, 5]
    s: uint16 = 0
    for v in a[::-2]:
        s = s + v
    t: uint16 = 0
    for v in a[10::-2]:
        t = t * 10 + v
    return s * 1000 + t


def zipped() -> uint16:
    s: uint16 = 0
    for x, y in zip([1, 2, 3], [4, 5]):
        s = s + x * y
    for x in reversed([1, 2, 3]):
        s = s * 10 + x
    return s


def main():
    check(enum_sum(), enum_skip(), range_break(), slices(), zipped(), i)
