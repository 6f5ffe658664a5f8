# Instances that functions and methods return: one built in the caller's
# buffer by a function, chosen under an if, read through a call at once, and a
# one-field instance a method returns, at top level and inside a function; a
# function whose first parameter is a bool is an ordinary function.
# library: yes
import drivers.uart


class Led:
    def __init__(self, pin: uint8):
        self.pin: uint8 = pin
        self.on: uint8 = 0

    def lit(self) -> uint8:
        return self.pin + self.on


class Pin:
    def __init__(self, n: uint8):
        self.n: uint8 = n


class Maker:
    def __init__(self, base: uint8):
        self.base: uint8 = base

    def build(self, n: uint8) -> Pin:
        return Pin(n + self.base)


def make(pin: uint8) -> Led:
    return Led(pin + 1)


def pick(first: bool) -> Led:
    if first:
        return Led(1)
    return Led(2)


def signed(negative: bool, v: int8) -> int8:
    if negative:
        return -v
    return v


print(signed(True, 5), signed(False, 7))
led = make(8)
a = pick(True)
b = pick(False)
print(led.pin, led.on, a.pin, b.pin, led.lit(), make(4).pin)
m = Maker(1)
p = m.build(8)
print(p.n, m.build(3).n)


def main():
    led = make(20)
    a = pick(False)
    b = pick(True)
    print(led.pin, a.pin, b.pin, a.lit())
    m = Maker(5)
    p = m.build(8)
    print(p.n, m.build(3).n)
