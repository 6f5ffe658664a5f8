# Unannotated module variables first given a call's value take the call's
# type, sign included; later stores of values that type holds keep it, at
# top level and in a function under global.
from tevko.types import *


def neg() -> int8:
    return -3


def big() -> int32:
    return 70000


level = neg()
wide = big()
tally = 5
STEP = 7


def run() -> int32:
    global wide, tally, level
    wide = big() - 140001
    tally = tally + STEP
    level = level - 100
    return wide


tally = tally + STEP
check(level, wide, tally)
check(run(), wide, tally, level)
