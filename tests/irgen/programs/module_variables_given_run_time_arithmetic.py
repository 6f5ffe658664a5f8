# A module variable without an annotation, first given a constant and later
# a sum, difference, product or shift of values known only at run time,
# holds the result whole: `y = 0` then `y = buf[0] + buf[1]` made 500 into
# 244, and a sum of two uint8 names did the same. Digits gathered by
# `value = value * 10 + ...` and a doubling by `p <<= 1` were refused, and
# so was `s = 2 * s - buf[1]` after `s = buf[0]`; a sum of two uint16 values
# stepped below zero printed 4294967211. A cast of a constant that needs
# more than a byte, first value of a name, printed 0 for 256, and a name
# first given g ^ 59 and stepped twice by ~13 printed 65509 for -27.
# library: yes
import drivers.uart
from tevko.types import *

buf = bytearray(4)
buf[0] = 250
buf[1] = 250
a: uint8 = 200
b: uint8 = 201
y = 0
y = buf[0] + buf[1]
print(y)
z = 0
z = a + b
print(z)
diff = 0
diff = a - b
print(diff)
prod = 1
prod = buf[0] * 3
print(prod)
shifted = 0
shifted = buf[0] << 4
print(shifted)
masked = 0
masked = (buf[0] + buf[1]) & 0xFF
print(masked)
total = 0


def refresh():
    global total
    total = buf[0] + buf[1] + a


refresh()
print(total)
value = 0
for ch in "1234":
    value = value * 10 + (ord(ch) - 48)
print(value)
p = 1
for i in range(10):
    p <<= 1
print(p)
q = 3
for i in range(6):
    q *= 3
print(q)
s = buf[0]
for k in range(3):
    s = 2 * s - buf[1]
print(s)
w16: uint16 = 58
sw = uint16(w16) + uint16(a)
for k in range(3):
    sw = 5 - sw
print(sw)
BIG: const[int16] = 256
cast = uint16(BIG)
print(cast)
flip = w16 ^ 59
for k in range(2):
    flip = flip + ~13
print(flip)
