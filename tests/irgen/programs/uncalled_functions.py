# Functions that main never calls have no effect, optimised or not.
def answer() -> uint8:
    return 42


def nothing():
    return None


def main():
    pass
