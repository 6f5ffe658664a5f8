# Loops unrolled while compiling bind their variable afresh in every copy:
# an instance element's fields (and the fields of an instance it holds), a
# constant element, an element of an array in memory, through enumerate,
# zip and reversed; names that only start with the loop variable's name
# keep their values.
class Pin:
    def __init__(self, n: uint8):
        self.n = n


class Led:
    def __init__(self, level: uint8, n: uint8):
        self.level = level
        self.pin = Pin(n)


T: uint8[4] = [5, 6, 7, 8]


def instances() -> uint16:
    leds = [Led(1, 10), Led(2, 20), Led(3, 30)]
    led_count: uint8 = 100
    ledx: uint8 = 50
    total: uint16 = 0
    for led in leds:
        total = total * 3 + led.level + led.pin.n + led_count + ledx
        led_count += 1
        ledx += 2
    return total + led_count + ledx


def arrays(k: uint8) -> uint16:
    a: uint8[3] = [1, 2, 3]
    b: uint8[3] = [k, k + 1, k + 2]
    total: uint16 = 0
    for v in a:
        total = total * 2 + v
    for i, v in enumerate(b):
        total = total + i * v
    for x, y in zip(a, b):
        total = total + x * y
    for v in reversed(b):
        total = total * 2 + v
    for v in T:
        total = total + v
    return total


def main():
    check(instances(), arrays(4), arrays(9))
    leds = [Led(4, 40), Led(5, 50)]
    s: uint16 = 0
    for led in leds:
        s = s * 10 + led.level + led.pin.n
    check(s)
