# A one-field instance a function returns, read, stored and used through an
# operator method inside a function.
# library: yes
from tevko.types import *
import drivers.uart
class Money:
    def __init__(self, c: int16):
        self.c: int16 = c
    def __add__(self, o):
        return Money(self.c + o.c)
def make(v: int16) -> Money:
    return Money(v * 2)
def main():
    a = make(5)
    print(a.c)
    b = a + make(1)
    print(b.c)
    a.c = 7
    d = a + Money(1)
    print(a.c, d.c)
