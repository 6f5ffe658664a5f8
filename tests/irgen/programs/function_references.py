# Calls through Callable variables, a name copied from one, a module global
# holding a function, and an array of Callable indexed at run time.
def get() -> uint16:
    return 500


def tick() -> uint8:
    return 3


def on_a():
    check(1)


def on_b():
    check(2)


cb: Callable = tick


def pick(i: uint8):
    handlers: Callable[2] = [on_a, on_b]
    handlers[i]()


def main():
    g: Callable = get
    a = g()
    g2 = g
    b = g2()
    f: Callable = cb
    c = f()
    pick(1)
    pick(0)
    check(a, b, c)
