# An assignment expression at top level, or in a function under `global`,
# writes the module's variable, as an assignment does: the top-level loop
# while (n := n + 3) < 30 stepped a copy of n and never ended, and the values
# printed after it were the first ones.
from tevko.types import *

n: int16 = 3
total: int16 = 0
while (n := n + 3) < 30:
    total += n
print(total, n)
count: int16 = 0


def bump() -> int16:
    global count
    if (count := count + 5) > 12:
        return -1
    return count


def main():
    print(bump(), bump(), bump(), count)
