def f():
    try:
        raise ValueError
    except TypeError:
        pass
