def tick() -> uint8:
    return 3


cb: Callable = tick


def main():
    f: Callable = cb
    foo(f())
