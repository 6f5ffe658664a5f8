import first

b: uint8 = 2
