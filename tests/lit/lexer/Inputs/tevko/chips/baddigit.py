# A binary literal with a digit it cannot hold.
device_info(chip="baddigit", arch="avr", ram_size=2048,
            flash_size=0x8000, eeprom_size=0b102)
