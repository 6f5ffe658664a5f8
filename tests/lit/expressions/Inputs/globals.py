count = 0
LED_PIN = 5

def main():
    count = 5
    x = LED_PIN
