# A module global whose value leaves 32 bits: the error points at it.
LIMIT = 10
count = 0
BIG: uint32 = 0xFFFFFFFF + 1


def main():
    print(BIG, LIMIT, count)
