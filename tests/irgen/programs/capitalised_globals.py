# A capitalised module name that a function assigns under `global`, or the
# top level assigns again, is a variable like any other; one bound once
# stays a constant.
# library: yes
import drivers.uart
from tevko.types import *

MODE = 0
MAX_MODE = 3
Level = 1
STATE = 1
STATE = 2


def next_mode():
    global MODE
    MODE += 1
    if MODE > MAX_MODE:
        MODE = 0


def set_level(v: uint8):
    global Level
    Level = v


for i in range(5):
    next_mode()
    print(MODE)
set_level(9)
print(Level, STATE)


def main():
    global STATE
    next_mode()
    print(MODE, MAX_MODE)
    STATE = 300
    print(STATE)
