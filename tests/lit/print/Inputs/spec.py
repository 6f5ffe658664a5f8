def f(x: uint8):
    print(f"{x:>5}")
