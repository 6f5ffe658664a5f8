@inline
def big() -> int32:
    x = 1 << 40
    return x






def main():
    y = big()
    check(y)
