@inline
def f():
    g()


@inline
def g():
    f()


def main():
    f()
