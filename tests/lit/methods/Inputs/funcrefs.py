def get() -> uint16:
    return 500


def main():
    cb: Callable = get
    foo(cb())
    cb2 = cb
    foo(cb2())
