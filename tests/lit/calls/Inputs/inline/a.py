@inline
@warning("a is slow")
def setup():
    pass
