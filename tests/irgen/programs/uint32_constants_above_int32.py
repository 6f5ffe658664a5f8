# uint32 values of 2^31 and above given as a literal or as a cast of a
# negative number: a module variable typed by its literal, a module
# variable and a local given uint32(-1), and the casts printed directly.
# library: yes
import drivers.uart
from tevko.types import *

x = 0xFFFFFFFF
a = uint32(-1)
c = uint32(-2)
print(x, a, c, uint32(-1), uint32(-2147483648))


def widened(v: int32) -> uint32:
    return uint32(v)


def held() -> uint32:
    m = uint32(-5)
    return m


print(widened(-3), held())
