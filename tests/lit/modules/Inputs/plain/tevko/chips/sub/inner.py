device_info("avr", "inner", 2048, 32768, 1024)
