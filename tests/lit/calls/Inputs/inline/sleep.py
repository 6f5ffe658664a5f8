import tevko.time


def main():
    sleep_ms(10)
    delay_us(3)
