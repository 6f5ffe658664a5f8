# Chip description for the example: an 8-bit AVR part with 2 KiB of RAM,
# 32 KiB of flash and 1 KiB of EEPROM.
device_info("avr", "demochip", 2048, 32768, 1024)
