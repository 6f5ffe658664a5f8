# An instance the program does not name (a constructor call used in place,
# or the left operand of an operator method) lives in a hidden local whose
# fields never take the name of one of the program's own variables, however
# these are spelled.
# library: yes
import drivers.uart
from tevko.types import *


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin

    def __add__(self, other) -> uint8:
        return self.pin + other.pin


def show():
    __c1_pin: uint8 = 9
    __c2_pin: uint8 = 10
    __operand0_pin: uint8 = 11
    __operand1_pin: uint8 = 12
    right = Led(5)
    print(Led(3).pin, Led(4).pin, __c1_pin, __c2_pin)
    print(Led(6) + right, __operand0_pin, __operand1_pin)


def main():
    show()
