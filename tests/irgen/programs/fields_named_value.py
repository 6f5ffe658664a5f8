# A class field named `value` is the instance's field, read, written and
# updated in place like any other field: in methods the program calls,
# through the instance's name, and on elements of an array of instances.
# library: yes
import drivers.uart


class Reading:
    def __init__(self, start: uint8):
        self.value = start

    def next(self) -> uint8:
        return self.value + 1


class Meter:
    def __init__(self, start: int):
        self.value = start
        self.steps = 0

    def add(self, n: int):
        self.value += n
        self.steps += 1

    def scaled(self, k: int) -> int:
        return self.value * k


class Cell:
    def __init__(self, v: uint8):
        self.value = v


r = Reading(3)
print(r.next(), r.value)
r.value = 9
print(r.next(), r.value)
m = Meter(3)
m.add(5)
m.add(2)
m.value -= 1
print(m.value, m.steps, m.scaled(3))
cells = [Cell(1), Cell(2), Cell(3)]
cells[1].value += 5
for c in cells:
    print(c.value)


def in_function(x: int):
    rd = Reading(x)
    print(rd.next())
    rd.value += 2
    print(rd.value, rd.next())
    mt = Meter(x)
    i = 0
    while i < 4:
        mt.add(i)
        if mt.value > 8:
            break
        i += 1
    mt.value *= 2
    print(mt.value, mt.steps, mt.scaled(2))


in_function(4)
in_function(1)
