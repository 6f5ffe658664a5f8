TABLE: const[uint8[4]] = [1, 2, 3, 4]


@inline
def pick() -> uint8:
    return TABLE[9]


@inline
def first() -> uint8:
    return TABLE[1]
