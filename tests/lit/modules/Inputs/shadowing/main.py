import counter


def bumped(count: int) -> int:
    return count + 1


def doubled() -> int:
    count: int = 3
    return count * 2


print(bumped(10))
print(doubled())
print(counter.get())
