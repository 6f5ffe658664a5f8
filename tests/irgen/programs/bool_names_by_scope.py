# Whether a name prints as True/False is decided by the bindings of its
# own scope: a function's bool beside another function's number of the
# same name, a method's local beside a field, module names beside a
# library parameter of their name, and module names a function rebinds
# under `global`.
# library: yes
import drivers.uart
from tevko.types import *

v = 3 > 2
done = False
level = 1


def f(x: uint8):
    b = x > 3
    ok = x == 5
    print(b, ok, not ok)


def g():
    b = 5
    ok = 7
    print(b, ok)


def finish():
    global done
    done = True


def raise_level():
    global level
    level = 4


class C:
    def __init__(self):
        self.on = True
        self.n = 3

    def m(self):
        on = 7
        found = self.n > 2
        print(on, self.on, found)


f(5)
g()
c = C()
c.m()
print(v, done, level)
finish()
raise_level()
print(v, done, level)
