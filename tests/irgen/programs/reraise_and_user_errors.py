# A bare re-raise passes the caught code on; a user exception class has its
# own code; an error raised in a handler still runs the finally.
class Overheat(Exception):
    pass


def heat(n: uint8):
    if n > 50:
        raise Overheat


def main():
    a = 0
    try:
        try:
            raise KeyError
        except KeyError:
            a = 1
            raise
    except KeyError:
        a = a + 10
    b = 0
    try:
        heat(80)
    except ValueError:
        b = 1
    except Overheat:
        b = 2
    r = 0
    s = 0
    try:
        try:
            raise ValueError
        except ValueError:
            raise TypeError
        finally:
            s = 5
    except TypeError:
        r = 1
    check(a, b, r, s)
