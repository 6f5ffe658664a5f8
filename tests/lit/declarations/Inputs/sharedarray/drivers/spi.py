x = 1

buf = bytearray(8)
