# At top level, a global whose name is also the name of a module instance's
# flattened field ("led_pin" beside led.pin) keeps its own value and the
# field its own, whether the global comes first or after the instance, and
# when functions read or write both.
# library: yes
import drivers.uart
from tevko.types import *


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin
        self.count: uint16 = 0


led_count: uint16 = 1000
led = Led(3)
led_pin: uint8 = 9
print(led.pin, led_pin, led.count, led_count)
led.pin = 4
led.count += 1
print(led.pin, led_pin, led.count, led_count)


def bump():
    global led_pin
    led_pin += 1
    led.pin += 2


def report(led_count: uint16) -> uint16:
    return led.count + led_count


for i in range(2):
    bump()
print(led.pin, led_pin, report(7))
