# sum() of byte elements is a number, not a byte: it holds every total, in
# memory and element by element, as a literal list of bytes does. None is
# printed as None, alone or held by a name.
# library: yes
import drivers.uart

buf: uint8[8] = [0, 0, 0, 0, 0, 0, 0, 0]


def push(i: int, v: int):
    buf[i % 8] = v


def totals(a: uint8, b: uint8) -> int:
    small: uint8[3] = [200, 100, 50]
    return sum(small) + sum([a, b, a])


for i in range(20):
    push(i, i * 3)
print(buf[0], buf[7], sum(buf))
print(totals(250, 251))
nothing = None
print(None, nothing)
print(f"[{nothing}]")
