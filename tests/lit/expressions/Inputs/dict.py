def f(k: uint8) -> uint8:
    d = {1: 10, 2: 20}
    y = d[2]
    return d[k]
