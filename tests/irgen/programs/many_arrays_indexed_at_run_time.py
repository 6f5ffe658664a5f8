# A body declaring many fixed arrays (more than a handful, at the top level
# and in a function), each read and written at a run-time index, keeps each
# array's own values.
# library: yes
import drivers.uart
from tevko.types import *

A0: uint8[4] = [1, 2, 3, 4]
A1: uint8[4] = [5, 6, 7, 8]
A2: uint8[4] = [9, 10, 11, 12]
A3: uint8[4] = [13, 14, 15, 16]
A4: uint8[4] = [17, 18, 19, 20]
A5: uint8[4] = [21, 22, 23, 24]
A6: uint8[4] = [25, 26, 27, 28]
A7: uint8[4] = [29, 30, 31, 32]
A8: uint8[4] = [33, 34, 35, 36]
A9: uint8[4] = [37, 38, 39, 40]


def locals_many(k: uint8) -> uint16:
    b0: uint8[3] = [1, 2, 3]
    b1: uint8[3] = [4, 5, 6]
    b2: uint8[3] = [7, 8, 9]
    b3: uint8[3] = [10, 11, 12]
    b4: uint8[3] = [13, 14, 15]
    b5: uint8[3] = [16, 17, 18]
    b6: uint8[3] = [19, 20, 21]
    b7: uint8[3] = [22, 23, 24]
    b8: uint8[3] = [25, 26, 27]
    b9: uint8[3] = [28, 29, 30]
    b9[k] = 99
    b0[k] = b8[k] + b9[k]
    return b0[k] + b1[k] + b2[k] + b3[k] + b4[k] + b5[k] + b6[k] + b7[k] + b8[k] + b9[k]


i: uint8 = 0
total: uint16 = 0
while i < 4:
    A9[i] = A9[i] + A0[i]
    total += A0[i] + A1[i] + A5[i] + A8[i] + A9[i]
    i += 1
print(total, A9[0], A9[3])
print(locals_many(1), locals_many(2))
