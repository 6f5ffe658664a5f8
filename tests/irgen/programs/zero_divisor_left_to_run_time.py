# A divisor the optimiser finds to be zero is left to the run-time check,
# which raises as it does unoptimised: at top level and in functions.
# library: yes
import drivers.uart
from tevko.types import *

d: uint8 = 0
try:
    q = 10 // d
except ZeroDivisionError:
    print("caught")


def rem(a: uint8) -> uint8:
    z: uint8 = 0
    try:
        return a % z
    except ZeroDivisionError:
        print("rem caught")
    return 99


def run():
    e: int16 = 0
    total: int16 = 5
    try:
        total = total // e
    except ZeroDivisionError:
        print("div caught")
    r = rem(7)
    print(total, r)


run()
