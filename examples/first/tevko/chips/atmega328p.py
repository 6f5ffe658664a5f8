# Chip description for the example: an ATmega328P, the 8-bit AVR part of many
# hobby boards, with 2 KiB of RAM, 32 KiB of flash and 1 KiB of EEPROM. A
# program names it with --target atmega328p and imports its registers with
# `from tevko.chips.atmega328p import PORTB, DDRB`.
device_info("avr", "atmega328p", 2048, 32768, 1024)

# Port B: a bit of DDRB set makes that pin an output; PORTB drives it, PINB
# reads it (writing a 1 to a PINB bit toggles the pin).
PINB: ptr[uint8] = ptr(0x23)
DDRB: ptr[uint8] = ptr(0x24)
PORTB: ptr[uint8] = ptr(0x25)

# Timer/counter 0: TCCR0B selects its clock, TCNT0 is the running count.
TCCR0B: ptr[uint8] = ptr(0x45)
TCNT0: ptr[uint8] = ptr(0x46)
