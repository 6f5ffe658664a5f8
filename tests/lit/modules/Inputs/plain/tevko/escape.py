# Would be reachable as tevko/chips/../escape.py if chip names were joined as paths.
device_info("avr", "escape", 2048, 32768, 1024)
