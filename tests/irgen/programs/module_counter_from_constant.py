# A module counter first given arithmetic of a constant (folded only once
# the constant is known) holds every value its steps reach: `s = G >> 4`
# then `s += 251` four times printed 247 for 1015.
# library: yes
from tevko.types import *
import drivers.uart

G: const[uint16] = 178
D: const[int16] = 73

s = G >> 4
for k in range(4):
    s += G ^ uint16(D)
print(s)
t = G
for k in range(3):
    t = t + 300
print(t)
u = G - 200
for k in range(5):
    u -= 40
print(u)
