# A field stored through an instance a function returned (a class of one
# field) is the field the reads see: the first store after the call went to
# a name nothing read.
# library: yes
import drivers.uart
class Led:
    def __init__(self, pin: uint8):
        self.pin = pin
def make(p: uint8) -> Led:
    return Led(p)
def f():
    led = make(4)
    led.pin += 1
    print(led.pin)
    a = led.pin * 2
    led.pin = 9
    print(led.pin, a)
    for i in range(3):
        led.pin += i
    print(led.pin)
f()
led2 = make(7)
led2.pin = led2.pin + 1
print(led2.pin)
