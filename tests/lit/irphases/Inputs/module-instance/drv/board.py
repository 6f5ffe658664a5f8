class Led:
    def __init__(self, pin: uint8):
        self.pin = pin


led = Led(3)
led_pin: uint8 = 9
