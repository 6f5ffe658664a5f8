device_info("avr", "mychip", 2048, 32768, 1024)
