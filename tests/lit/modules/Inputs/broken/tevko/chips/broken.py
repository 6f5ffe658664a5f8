device_info("avr", "broken", 2048, 32768, 1024)
# Line 3 holds a syntax error.
RAM_END = (2048 + )
X = 1
