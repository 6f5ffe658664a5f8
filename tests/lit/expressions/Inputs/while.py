def f(a: uint8, b: uint8):
    while a < b:
        a = a + 1
