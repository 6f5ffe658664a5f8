def setup():
    if True:
        pass
  return

device_info(chip="badindent", arch="avr", ram_size=2048, flash_size=1024, eeprom_size=0)
