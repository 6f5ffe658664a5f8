count: int = 7


def get() -> int:
    return count
