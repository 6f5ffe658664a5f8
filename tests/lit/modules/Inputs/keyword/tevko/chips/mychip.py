device_info(eeprom_size=1024, ram_size=2048, chip="mychip", flash_size=32768, arch="avr")
