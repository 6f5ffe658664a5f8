# A comparison of instances in the condition of an if or a while calls the
# class's operator method, for module-level instances and for locals alike.
# library: yes
import drivers.uart
from tevko.types import *


class Box:
    def __init__(self, v: int32):
        self.v: int32 = v

    def __lt__(self, other) -> bool:
        return self.v < other.v

    def grow(self):
        self.v = self.v + 100


a = Box(-39)
b = Box(436)
try:
    if a < b:
        raise ValueError
    print("not raised")
except ValueError:
    print("a < b")
while a < b:
    a.grow()
print(a.v)
if b < a:
    print("b < a")
else:
    print("b >= a")


def run():
    c = Box(5)
    d = Box(2)
    if c < d:
        print("c < d")
    else:
        print("c >= d")
    while d < c:
        d.grow()
    print(d.v)


run()
