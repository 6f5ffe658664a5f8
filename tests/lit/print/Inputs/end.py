def f(x: uint8, e: uint8):
    print(x, end=e)
