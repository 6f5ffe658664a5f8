from util import first

def main(k: uint8):
    x = first()
    check(x)
