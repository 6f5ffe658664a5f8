# The module a.b.


def c():
    pass
