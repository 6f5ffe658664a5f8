from tevko.types import uint8

@value
class P:
    x: uint8 = 0

@interrupt(0x1C)
def isr():
    pass

def main():
    p = P()
    n = -p.x ** 2
    f = {1: lambda a: a, 2: lambda b: b}
    for i in range(2, 10, 2):
        n += i
    print(f"{n:02x}")
