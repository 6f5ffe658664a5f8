# Chip description for the examples: an ATmega328P, the 8-bit AVR part of many
# hobby boards, with 2 KiB of RAM, 32 KiB of flash and 1 KiB of EEPROM. A
# program names it with --target atmega328p and imports its registers with
# `from tevko.chips.atmega328p import PORTB, DDRB`; every example finds it
# with -I ../lib.
device_info("avr", "atmega328p", 2048, 32768, 1024)

# Port B: a bit of DDRB set makes that pin an output; PORTB drives it, PINB
# reads it (writing a 1 to a PINB bit toggles the pin).
PINB: ptr[uint8] = ptr(0x23)
DDRB: ptr[uint8] = ptr(0x24)
PORTB: ptr[uint8] = ptr(0x25)

# Timer/counter 0: TCCR0B selects its clock (0 stops it, 5 is the system
# clock divided by 1024), TCNT0 is the running count. TOV0 (bit 0 of TIFR0)
# is set each time the count overflows from 255 to 0; writing a 1 to it
# clears it.
TIFR0: ptr[uint8] = ptr(0x35)
TCCR0B: ptr[uint8] = ptr(0x45)
TCNT0: ptr[uint8] = ptr(0x46)

# USART0, the serial port: UDRE0 (bit 5 of UCSR0A) is set while the data
# register can take the next byte; a byte written to UDR0 is sent.
UCSR0A: ptr[uint8] = ptr(0xC0)
UCSR0B: ptr[uint8] = ptr(0xC1)
UBRR0L: ptr[uint8] = ptr(0xC4)
UDR0: ptr[uint8] = ptr(0xC6)
