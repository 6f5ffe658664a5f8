# A function's name given to a Callable variable that already holds one:
# under a run-time branch in a function, a module variable rebound by a
# function under `global` and read by the top level and other functions,
# and a top-level Callable given a second function.
# library: yes
import drivers.uart
from tevko.types import *


def up(a: int) -> int:
    return a + 100


def down(a: int) -> int:
    return a - 100


handler: Callable = up


def choose(k: int):
    global handler
    if k > 0:
        handler = up
    else:
        handler = down


def pick(n: int) -> int:
    f: Callable = up
    if n > 3:
        f = down
    return f(n)


def run(v: int) -> int:
    g: Callable = down
    return g(v) + handler(v)


print(pick(1), pick(5))
choose(-1)
print(handler(5), run(7))
choose(1)
print(handler(5), run(7))
h: Callable = up
print(h(1))
h = down
print(h(1))
