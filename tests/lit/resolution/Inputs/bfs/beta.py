import delta

b: uint8 = 2
