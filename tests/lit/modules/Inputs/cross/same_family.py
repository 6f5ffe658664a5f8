device_info("avr", "attiny85")


def main():
    pass
