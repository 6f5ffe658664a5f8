# A byte buffer summed by run-time index, and over a slice with a run-time
# bound.
def total(n: uint8) -> uint16:
    buf = bytearray([5, 6, 7])
    s: uint16 = 0
    i: uint8 = 0
    while i < n:
        s = s + buf[i]
        i = i + 1
    return s


def tail(n: uint8) -> uint16:
    buf = bytearray([5, 6, 7])
    s: uint16 = 0
    for v in buf[1:n]:
        s = s + v
    return s


def main():
    check(total(3), tail(3))
