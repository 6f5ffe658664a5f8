# Blinks the LED on pin 5 of port B five times, timed by timer 0, and says
# each step over the serial port (drivers/uart.py, beside the chip module in
# ../lib). Timer 0 counts the clock divided by 1024 and overflows every 256
# counts: at 16 MHz every 16.4 ms, so 30 overflows are about half a second.
import drivers.uart
from tevko.chips.atmega328p import DDRB, PORTB, TCCR0B, TIFR0
from tevko.types import uint8

HALF_SECOND: uint8 = 30


@inline
def wait_overflows(count: uint8):
    n: uint8 = 0
    while n < count:
        if TIFR0[0] == 1:
            TIFR0[0] = 1  # a one written to the overflow flag clears it
            n += 1


def main():
    TCCR0B.value = 5
    TIFR0[0] = 1  # an overflow from before this point does not count
    DDRB[5] = 1  # the LED's pin is an output
    print("blinking 5 times")
    for i in range(1, 6):
        PORTB[5] = 1
        print("led on", i)
        wait_overflows(HALF_SECOND)
        PORTB[5] = 0
        print("led off", i)
        wait_overflows(HALF_SECOND)
    print("done")
