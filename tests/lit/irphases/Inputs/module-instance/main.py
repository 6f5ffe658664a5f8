from drv.board import led, led_pin


def main():
    x: uint8 = led.pin + led_pin
