# The example program for the bundled chip module (tevko/chips/atmega328p.py):
# it imports the chip's registers, which the program's code will drive.
#
# The IR generator lowers only a program's skeleton so far (modules,
# functions, pass, plain returns). Once it lowers assignments and loops, main
# becomes the blink loop below, with the LED on pin 5 of port B:
#
#     DDRB[5] = 1            # pin 5 an output
#     while True:
#         PORTB[5] ^= 1      # toggle the LED
#         TCNT0.value = 0    # and count the delay with timer 0
from tevko.chips.atmega328p import DDRB, PORTB, TCNT0
from tevko.types import uint8


def main():
    pass
