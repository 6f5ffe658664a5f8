# `/` of constants is a float wherever it stands: a capitalised module
# constant, a module variable and a local (7 / 2 is 3.5, not 3).
# library: yes
import drivers.uart
from tevko.types import *

HALF = 7 / 2
SCALE = 8 / 2
d = 7 / 2
print(HALF, SCALE, d)


def main():
    x = 3
    print(HALF * x, SCALE > 3, x / 2, 9 / 3)
    q = 1 / 4
    print(q + d)
