c: uint8 = 3
