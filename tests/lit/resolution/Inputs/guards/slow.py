x: uint8 = 2
