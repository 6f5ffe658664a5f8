# Tuple assignments that build instances: each name gets its own instance,
# mixed with plain values, at top level and inside a function.
# library: yes
import drivers.uart


class Led:
    def __init__(self, pin: uint8):
        self.pin: uint8 = pin
        self.on: uint8 = 0

    def toggle(self):
        self.on = 1 - self.on


class Pair:
    def __init__(self, x: int16, y: int16):
        self.x: int16 = x
        self.y: int16 = y


a, b = Led(5), Led(6)
b.toggle()
print(a.pin, b.pin, a.on, b.on)
p, n = Pair(-3, 4), 7
print(p.x, p.y, n)


def main():
    first, second = Led(1), Led(2)
    first.toggle()
    print(first.pin, second.pin, first.on, second.on)
    q, r, count = Pair(1, -2), Pair(3, 4), 2
    print(q.x + r.x, q.y * r.y, count)
