# A module variable without an annotation first given arithmetic of a cast,
# which folds only while the top-level code is lowered, holds the value it is
# given: s = int16(300) + 1 printed 45, and int16(G) - 3 with G below zero a
# byte's 216; read from a function, v = uint16(H) with H 256 printed 0.
from tevko.types import *

G: const[int8] = -37
H: const[int16] = 256
s = int16(G) + -3
t = int16(300) + 1
u = uint8(200) + 100
w = int32(-37) * 2
v = uint16(H)


def show():
    print(s, t, u, w, v)


def main():
    show()
