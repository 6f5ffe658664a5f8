a: uint8 = 1
