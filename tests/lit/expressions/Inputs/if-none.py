def f(x: uint8):
    if x == None:
        r = 1
