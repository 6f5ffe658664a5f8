def on():
    pass


cb: Callable = on


def main():
    h: Callable = cb
