d: uint8 = 4
