def on_a():
    foo(1)


def on_b():
    foo(2)


def run(i: uint8):
    handlers: Callable[2] = [on_a, on_b]
    handlers[i]()


def main():
    run(1)
