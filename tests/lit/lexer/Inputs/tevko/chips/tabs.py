def setup():
    x = 1
	
  	# a tab-indented comment
    return x

device_info(chip="tabs", arch="avr", ram_size=2048, flash_size=1024, eeprom_size=0)
