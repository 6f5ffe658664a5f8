import first

x: uint8 = 1
