# A field holding an instance, read and written through both names, and a
# property named `value`.
class Pin:
    def __init__(self, port: uint8):
        self.port = port


class Led:
    def __init__(self, pin: Pin):
        self.pin = pin


class Sensor:
    def __init__(self, raw: uint8):
        self.raw = raw

    @property
    def value(self) -> uint8:
        return self.raw + 1


def main():
    s = Sensor(4)
    led = Led(Pin(7))
    first = led.pin.port
    led.pin.port = 9
    check(s.value, first, led.pin.port)
