# Constants forwarded through a narrowing return keep the narrower type's
# value (in Python the values would stay 400 and 300).
# cpython: no
# call: check(0)
# call: check(200)
# call: check(144)
# call: check(44)
@inline
def low(v: uint16) -> uint8:
    return v


def narrow(v: uint16) -> uint8:
    return v


def main():
    check(low(0))
    check(low(200))
    check(low(400))
    check(narrow(300))
