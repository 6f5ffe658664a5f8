# Errors caught in their own function and in the caller's try: handler order,
# a bare except, except Exception, and else.
def risky(n: uint8) -> uint8:
    if n > 3:
        raise ValueError
    return n


def guarded(n: uint8) -> uint8:
    try:
        if n == 1:
            raise KeyError
        return 10
    except KeyError:
        return 20


def main():
    r1 = guarded(1)
    r2 = guarded(2)
    r3 = 0
    try:
        r3 = risky(5)
    except TypeError:
        r3 = 1
    except ValueError:
        r3 = 2
    r4 = 0
    try:
        risky(9)
    except:
        r4 = 3
    r5 = 0
    try:
        raise IndexError
    except Exception:
        r5 = 4
    r6 = 0
    try:
        r6 = risky(1)
    except ValueError:
        r6 = 99
    else:
        r6 = r6 + 50
    check(r1, r2, r3, r4, r5, r6)
