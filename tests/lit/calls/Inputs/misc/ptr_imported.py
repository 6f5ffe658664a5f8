from tevko.types import ptr


def main():
    p = ptr(0x25)
