def is_avr() -> bool:
    return __CHIP__.arch == "avr"
