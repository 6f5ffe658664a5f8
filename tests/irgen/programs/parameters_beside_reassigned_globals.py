# A parameter or an annotated local spelled like a module variable the top
# level assigns more than once is the function's own: assigning it was
# refused as if it were the module's variable.
# library: yes
import drivers.uart
from tevko.types import *


def collatz(n: uint16) -> uint8:
    steps: uint8 = 0
    while n != 1:
        if n % 2 == 0:
            n //= 2
        else:
            n = 3 * n + 1
        steps += 1
    return steps


def countdown() -> uint16:
    n: uint16 = 3
    total: uint16 = 0
    while n > 0:
        total = total * 10 + n
        n = n - 1
    return total


n = 0
while n < 4:
    n += 1
print(collatz(27), collatz(6), n)
print(countdown(), n)
n = n - 1
print(n)
