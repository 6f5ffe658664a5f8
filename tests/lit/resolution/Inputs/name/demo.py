d: uint8 = 1
