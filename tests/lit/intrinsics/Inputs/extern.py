@extern("c_set")
def c_set(a: int32, b: int32) -> uint8:
    pass


@extern("c_log")
def c_log(a: int32):
    pass


def main():
    x = c_set(2.5, 3.5)
    c_log(x)
