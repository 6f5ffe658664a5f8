def f(k: uint8) -> uint8:
    return k.vv
