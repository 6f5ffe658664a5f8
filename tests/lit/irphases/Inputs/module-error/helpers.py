# A helper module whose loop over a generator takes two variables.


def count():
    yield 1


def use():
    for a, b in count():
        pass
