device_info(chip="badstr", arch="avr", ram_size=2048, flash_size=1024, eeprom_size=0)
NAME = 'unfinished
