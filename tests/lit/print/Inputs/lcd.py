from drivers.lcd import LCD


def main():
    lcd = LCD(16)
    t: int16 = -12
    lcd.print_str(f"T={t:3d}C")
