# Repeated inline expansions: outlined when that pays, over operands of
# different widths, with constants that differ (a negative one among them),
# with results, nested, and in a function nothing calls.
# logged: foo bar
@inline
def spin(v: uint16):
    foo(v)
    foo(v)
    foo(v)
    foo(v)


@inline
def send(v: uint8, k: int8):
    foo(v, k)
    bar(v)
    bar(v)
    bar(v)


@inline
def scaled(v: uint8) -> uint8:
    foo(v)
    foo(v)
    foo(v)
    return v * 2 + 1


@inline
def twice(v: uint8):
    spin(v)
    bar(v)


def run(a: uint8, b: uint16):
    spin(a)
    spin(b)


def signs(x: uint8):
    send(x, -5)
    send(x, 3)


def results(x: uint8) -> uint8:
    p = scaled(x)
    q = scaled(p)
    return p + q


def nested(x: uint8):
    twice(x)
    twice(x + 1)


def unused(x: uint8):
    spin(x)
    spin(x)


def main():
    run(7, 300)
    signs(1)
    r = results(3)
    nested(4)
    check(r)
