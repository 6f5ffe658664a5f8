def f(a: uint8) -> bool:
    x = 3 in [1, 2, 3]
    return a in [4, 5]
