# Annotated module globals keep their type and sign through every later store
# (plain, augmented, mixing widths with negative constants, from a call), at
# top level and in a function under global; an annotated capitalised name
# given a new value is a variable, not a constant.
# library: yes
from tevko.types import *
import drivers.uart

g: int16 = 336
w: int32 = 258
h: int16 = 174
m: int32 = -225
n: int32 = 359
u: uint16 = 253
x: int32 = 579
late: int32 = 506
LIMIT: int16 = 5
small = 2

fg: int16 = 336
fh: int16 = 174
fm: int32 = -225
fn: int32 = 359
fu: uint16 = 253
fx: int32 = 579


def minus(k: int32) -> int32:
    return k - 1000


def third() -> int32:
    return ~(late // 3)


def work():
    global fg, fh, fm, fn, fu, fx
    fg = fg
    fh = fh % 20001 - 10000
    fm = ((0 + fm) % (4 % 7 + 1))
    fn = ((fn << 0) % 5)
    fu += (1 + fu)
    fu = fu % 20001
    fx = fx % 200000001 - 100000000
    print(fg, fh, fm, fn, fu, fx)
    print(f"{fx:x} {fh:x}")
    fg = minus(fg)
    print(fg)


g = g
w = w
h = h % 20001 - 10000
m = ((0 + m) % (4 % 7 + 1))
n = ((n << 0) % 5)
u += (1 + u)
u = u % 20001
x = x % 200000001 - 100000000
print(g, w, h, m, n, u, x, small)
print(f"{x:x} {h:x}")
print(third())
work()
g = minus(g)
LIMIT = LIMIT + 300
print(g, LIMIT)
late = 12
print(late)
