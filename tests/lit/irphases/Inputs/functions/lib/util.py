def g():
    pass


@inline
def quick():
    pass
