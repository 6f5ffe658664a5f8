# A local, a parameter or a global read in a function whose name is also the
# name of a flattened field ("led_pin" beside led.pin) keeps its own value,
# and the field its own: declared after the instance or before it, a
# parameter passed by position or keyword, a field of a field, loops over
# instances, methods and inline functions.
# library: yes
import drivers.uart
from tevko.types import *


class Pin:
    def __init__(self, n: uint8):
        self.n = n


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin
        self.level: uint8 = 0

    def on(self):
        self.level = 1


class Board:
    def __init__(self):
        self.led = Led(7)
        self.io = Pin(2)


class Panel:
    def __init__(self, base: uint8):
        self.base = base

    def show(self) -> uint8:
        led = Led(self.base)
        led_pin: uint8 = 30
        led.pin += 1
        return led.pin + led_pin


board_io_n: uint8 = 77


@inline
def lit(k: uint8) -> uint8:
    led = Led(k)
    led_pin = k + 100
    return led.pin + led_pin


def after():
    led = Led(3)
    led_pin: uint8 = 9
    print(led.pin, led_pin)
    led.pin = 4
    led_pin += 1
    print(led.pin, led_pin)


def before():
    led_pin: uint8 = 9
    led = Led(3)
    led.on()
    led_pin += 1
    print(led.pin, led_pin, led.level)


def blink(led_pin: uint8, led_level: uint8 = 5) -> uint8:
    led = Led(led_pin + 1)
    led.on()
    print(led_pin, led.pin, led_level, led.level)
    return led.pin + led_pin


def nested():
    b = Board()
    b_led_pin: uint8 = 40
    b_io_n = 50
    b.led.pin = 41
    print(b.led.pin, b_led_pin, b.io.n, b_io_n)


def reads_global():
    board = Board()
    board.io.n = 3
    print(board.io.n, board_io_n)


def loop():
    led_pin: uint8 = 20
    leds = [Led(1), Led(2)]
    for led in leds:
        print(led.pin, led_pin)
        led_pin += 1
    print(led_pin)


def main():
    after()
    before()
    print(blink(4))
    print(blink(led_pin=6, led_level=8))
    nested()
    reads_global()
    loop()
    print(Panel(5).show(), lit(2))
