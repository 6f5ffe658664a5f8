# A constant operand need not fit the other operand's type: a bit operator,
# a right shift or a modulo gives what Python gives, and a conditional
# expression choosing between two constants holds both of them; at top level
# and in a function.
# library: yes
import drivers.uart
from tevko.types import *

LIMIT: const[int32] = 225
BASE: const[int16] = 461
for i in range(2, -1, -1):
    print(int16(LIMIT) | i, (8 << 4) ^ (i & -45), i & 200, 200 >> i)
b: int8 = -1
print(b & 200, b % 200, 300 ^ b, b >> 1)
v: uint8 = 7
print(BASE if v == 8 else 6 + -18, 300 if v > 8 else -2)


def run(n: int8):
    for k in range(2, -1, -1):
        print(int16(LIMIT) | k, (8 << 4) ^ (k & -45), k & 200, 200 >> k)
    print(n & 200, n % 200, 300 ^ n, n >> 1)
    print(BASE if n == 8 else 6 + -18, 300 if n > 8 else -2)


run(-1)
