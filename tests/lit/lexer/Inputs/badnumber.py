def main():
    x: uint8 = 0b102
    print(x)
