# The example program for the examples' chip module
# (../lib/tevko/chips/atmega328p.py): blinks the LED on pin 5 of port B,
# counting each delay with timer 0.
# The LED's method and the delay are @inline, so the pin number stays a
# compile-time constant and every register access is a single bit or byte
# operation.
from tevko.chips.atmega328p import DDRB, PORTB, TCCR0B, TCNT0
from tevko.types import uint8


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin

    @inline
    def toggle(self):
        PORTB[self.pin] ^= 1


@inline
def wait(ticks: uint8):
    TCNT0.value = 0
    while TCNT0.value < ticks:
        pass


def main():
    TCCR0B.value = 5  # timer 0 counts the clock divided by 1024
    led = Led(5)
    DDRB[led.pin] = 1  # the LED's pin is an output
    while True:
        led.toggle()
        wait(200)
