from tevko.types import funcref


def main():
    f = funcref(1)
