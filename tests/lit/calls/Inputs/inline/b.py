@inline
@warning("b is slow")
def setup():
    pass
