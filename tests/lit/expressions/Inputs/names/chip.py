def is_avr() -> uint8:
    return __CHIP__.arch == "avr"
