import second

a: uint8 = 1
