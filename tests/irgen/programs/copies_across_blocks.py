# Copies between locals followed across branches and loops: a copy holds
# after a join only when every path made it, and a loop that writes its
# source ends it at the loop's head.
def pick(c: uint8, a: uint8, b: uint8) -> uint8:
    x = a
    if c > 0:
        y = x
    else:
        y = b
        x = 5
    return x + y


def loop(n: uint8, a: uint8) -> uint8:
    x = a
    s: uint8 = 0
    i: uint8 = 0
    while i < n:
        s = s + x
        a = a + 1
        x = a
        i = i + 1
    return s + x


def main():
    check(pick(0, 3, 4), pick(1, 3, 4), loop(3, 2), loop(0, 9))
