@inline
def pair() -> tuple[uint8, uint8]:
    return 1, 2


def main():
    pair()
