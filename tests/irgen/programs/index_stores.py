# Element and slice stores, read back through unrolled loops: updates in
# place, negative constant indexes, slices within one array, slices with a
# negative step.
def doubled() -> uint16:
    buf: uint8[4] = [1, 2, 3, 4]
    for i in range(4):
        buf[i] *= 2
    buf[-1] += 5
    s: uint16 = 0
    for v in buf:
        s = s + v
    return s


def shifted() -> uint32:
    a: uint8[5] = [1, 2, 3, 4, 5]
    a[1:4] = a[0:3]
    s: uint32 = 0
    for v in a:
        s = s * 10 + v
    return s


def reversed_copy() -> uint32:
    a: uint8[5] = [1, 2, 3, 4, 5]
    b = a[::-1]
    s: uint32 = 0
    for v in b:
        s = s * 10 + v
    return s


def negative_step_store() -> uint32:
    a: uint8[5] = [0, 0, 0, 0, 0]
    a[::-1] = [5, 4, 3, 2, 1]
    a[4] = 9
    a[0] += 1
    s: uint32 = 0
    for v in a:
        s = s * 10 + v
    return s


def main():
    check(doubled(), shifted(), reversed_copy(), negative_step_store())
