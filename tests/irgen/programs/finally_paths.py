# A finally body runs on every way out: normal, handled, unmatched into an
# outer try, return, break and continue.
def leave(n: uint8) -> uint8:
    try:
        return n
    finally:
        check(100 + n)


def main():
    s = 0
    try:
        s = s + 1
    finally:
        s = s + 10
    t = 0
    try:
        raise ValueError
    except ValueError:
        t = 1
    finally:
        t = t + 10
    u = 0
    try:
        try:
            raise TypeError
        except ValueError:
            u = 1
        finally:
            u = u + 10
    except TypeError:
        u = u + 100
    v = leave(7)
    i = 0
    w = 0
    while i < 5:
        i = i + 1
        try:
            if i == 2:
                continue
            if i == 4:
                break
        finally:
            w = w + 1
    check(s, t, u, v, i, w)
