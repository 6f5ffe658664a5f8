SIDES: int = 4


def area(w: int, h: int) -> int:
    return w * h
