def f(a: uint8):
    b = a / 3 + a / 5
