import lib.util


def f():
    pass


def main():
    pass
