# An element store runs its value before its subscript: a call in the
# subscript runs second, and a global the value read keeps the value it had
# before that call; at top level and in a function.
# library: yes
import drivers.uart
from tevko.types import *

tab: int8[2] = [22, -37]
g: uint8 = 3


def pick(k: uint8) -> uint8:
    print("pick", k)
    return k


def bump() -> uint8:
    global g
    g = 7
    return 1


tab[pick(1) % 2] = tab[pick(0) % 2] % 2
print(tab[0], tab[1])
slots: uint8[2] = [0, 0]
slots[bump()] = g
print(slots[0], slots[1], g)


def run():
    vals: int16[2] = [-45, -10]
    vals[pick(0) % 2] = vals[pick(1) % 2]
    print(vals[0], vals[1])
    global g
    g = 4
    slots[bump() - 1] = g
    print(slots[0], slots[1], g)


run()
