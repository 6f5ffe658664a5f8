OFFSET: int = 3


def reading(raw: int) -> int:
    return raw + OFFSET * scale
