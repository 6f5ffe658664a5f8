import lib

x: uint8 = 1
