buf = bytearray(16)
