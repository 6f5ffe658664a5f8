# A typed list declared in the top-level code is the module global: appends
# (of constants, globals, call results, inside try, past the first block),
# len(), indexing from either end, element stores, pop(), truth tests and
# loops see one list, in the top-level code and in the functions that use it.
from tevko.types import *

g: uint8 = 7


def twice(v: uint8) -> uint8:
    return v * 2


xs: list[uint8] = [9]
xs.append(3)
check(len(xs), xs[0], xs[1], xs[-1], xs[-2])
xs.append(g)
xs.append(twice(g))
try:
    xs.append(5)
except IndexError:
    check(0)
for k in range(10):
    xs.append(k)
check(len(xs), xs[2], xs[3], xs[4], xs[14])

ws: list[int8] = [-20, -11]
ws[0] = ws[1] - 1
ws[-1] += 4
check(len(ws), ws[0], ws[1])

total: int32 = 0
for x in xs:
    total += x
check(total, x)


def sum_global() -> uint16:
    s: uint16 = 0
    for v in xs:
        s += v
    return s


def grow_global():
    for k in range(20):
        xs.append(100 + k)


grow_global()
check(len(xs), xs[15], xs[34], sum_global())
last: uint8 = xs.pop()
first: uint8 = xs.pop(0)
check(last, first, len(xs), xs[0], xs[-1])
xs.pop(2)
check(len(xs), xs[1], xs[2], xs[3])

ys: list[uint16] = []
try:
    ys.pop()
except IndexError:
    check(1)
try:
    check(ys[0])
except IndexError:
    check(2)
ys.append(1000)
i: int8 = -2
try:
    ys[i] = 5
except IndexError:
    check(3)
i = -1
ys[i] = 1001
check(ys[0], len(ys))
if ys:
    check(4)
while ys:
    ys.pop()
if not ys:
    check(5)


def local_list(n: uint8) -> uint16:
    zs: list[uint16] = [300]
    for k in range(n):
        zs.append(k * 100)
    zs[1] = zs[-1] + 1
    s: uint16 = zs.pop(0)
    for z in zs:
        s += z
    try:
        zs[n] = 1
    except IndexError:
        s += 7
    s += len(zs)
    while zs:
        s += zs.pop()
    if not zs:
        s += 1
    return s


check(local_list(4))
