# A parameter or a name declared bool prints True or False, and so does a
# bool in an f-string assigned to a name: print(on) of a parameter on: bool
# printed 1, and s = f"{ok}" made "1".
# library: yes
import tevko.strfmt as _tevko_strfmt
import drivers.uart
from tevko.types import *


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin
        self.lit: bool = False

    def set(self, on: bool):
        self.lit = on
        print("led", self.pin, on, f"{on}")


@inline
def shown(flag: bool) -> uint8:
    print("inline", flag)
    return 1


def report(n: int16, on: bool):
    print(on, not on, f"{n}:{on}")
    ready: bool = on
    print(ready)
    s = f"n={n} on={on} big={n > 100} yes={True}"
    print(s, len(s))


report(-7, True)
report(300, False)
led = Led(3)
led.set(True)
led.set(False)
shown(True)
h = True
t = f"h={h} {h and led.pin > 2}"
print(t)
