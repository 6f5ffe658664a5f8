def main():
    pass
    x: uint8 = 300
