# Chip description for the print example: an ATmega328P with the registers
# of its serial port (USART0). A program names it with --target atmega328p.
device_info("avr", "atmega328p", 2048, 32768, 1024)

# USART0: UDRE0 (bit 5 of UCSR0A) is set while the data register can take
# the next byte; a byte written to UDR0 is sent.
UCSR0A: ptr[uint8] = ptr(0xC0)
UCSR0B: ptr[uint8] = ptr(0xC1)
UBRR0L: ptr[uint8] = ptr(0xC4)
UDR0: ptr[uint8] = ptr(0xC6)
