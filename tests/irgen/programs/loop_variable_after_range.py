# After a range loop its variable holds the last value the loop gave it, or
# the value it had before when the loop never ran; after a break, the value
# it broke at. At top level and in functions, with constant and run-time
# bounds and negative steps.
# library: yes
import drivers.uart
from tevko.types import *


def run(n: uint8):
    for i in range(3):
        pass
    print(i)
    j = 7
    for j in range(n):
        pass
    print(j)
    for k in range(10, 0, -3):
        pass
    print(k)
    for m in range(n, 10):
        if m == 5:
            break
    print(m)
    total = 0
    for r in range(2):
        for c in range(n + 1):
            total += c
        total += c
    print(total, r)


def last(n: uint8) -> uint8:
    w: uint8 = 99
    for w in range(n):
        pass
    return w


run(0)
run(6)
print(last(0), last(4))
for i in range(3):
    pass
print(i)
q = 9
for q in range(5, 5):
    pass
print(q)
for t in range(last(3), -1, -1):
    pass
print(t)
