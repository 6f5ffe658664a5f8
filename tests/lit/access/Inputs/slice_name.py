def main(k: uint8):
    k[1:2]
