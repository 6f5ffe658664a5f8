class P:
    def __init__(self, v: uint8):
        self.v = v

def f(k: uint8) -> uint8:
    p = P(k)
    return p.vv
