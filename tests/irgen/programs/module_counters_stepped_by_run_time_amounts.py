# A module variable without an annotation that is stepped by an amount known
# only at run time holds every value it reaches: a sum over a bytearray made
# 400 into 144, over a range of run-time length 435 into 179, and a variable
# first given a bytearray element then added to itself wrapped at 256.
# library: yes
import drivers.uart
from tevko.types import *

buf = bytearray(5)
buf[1] = 200
buf[2] = 200
total = 0
for v in buf:
    total += v
print(total)
n = buf[1] // 6
upto = 0
for i in range(n):
    upto = upto + i
print(upto)
seed = buf[2] // 1
for k in range(1):
    seed += seed | buf[0]
print(seed)
doubled = buf[1]
for k in range(3):
    doubled += doubled
print(doubled)
drop = 0
for v in buf:
    drop -= v
print(drop)
wide = [100, 200, 300]
sum3 = 0
for w in wide:
    sum3 += w
print(sum3)
spent = 10


def spend(cost: uint8):
    global spent
    spent = spent + cost


spend(250)
spend(250)
print(spent)
