pass


def f():
    pass
