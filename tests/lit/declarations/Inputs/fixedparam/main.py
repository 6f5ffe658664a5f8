def fill(buf: uint8[4]):
    pass

def main():
    pass
