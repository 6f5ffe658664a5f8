x: uint8 = 1
