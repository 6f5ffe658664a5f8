def g():
    pass


def h():
    pass


def one():
    try:
        g()
    except ValueError:
        pass


def nested():
    try:
        try:
            g()
        except ValueError:
            pass
    except TypeError:
        pass


def in_handler():
    try:
        try:
            g()
        except ValueError:
            h()
    except TypeError:
        pass
