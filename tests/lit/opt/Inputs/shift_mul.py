def f(x: uint8):
    foo(x * 8)

def main():
    f(3)
