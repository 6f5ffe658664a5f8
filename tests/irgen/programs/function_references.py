# Calls through Callable variables, a name copied from one, and a module
# global holding a function.
def get() -> uint16:
    return 500


def tick() -> uint8:
    return 3


cb: Callable = tick


def main():
    g: Callable = get
    a = g()
    g2 = g
    b = g2()
    f: Callable = cb
    c = f()
    check(a, b, c)
