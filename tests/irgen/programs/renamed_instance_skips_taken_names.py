# An instance renamed because one of its fields meets another name of its
# scope ("led_pin" beside led.pin) takes a name the program writes nowhere
# else: "led1" is a global and another function's local, "led2" a name in
# another function, so the instance becomes "led3" at the top level and in
# a function alike.
# library: yes
import drivers.uart
from tevko.types import *


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin


led1: uint8 = 11


def other() -> uint8:
    led1: uint8 = 12
    led2: uint8 = 13
    return led1 + led2


def clash():
    led = Led(3)
    led_pin: uint8 = 9
    led.pin += 1
    led_pin += 2
    print(led.pin, led_pin, led1, other())


led = Led(5)
led_pin: uint8 = 6
led.pin = 7
print(led.pin, led_pin, led1)
clash()
