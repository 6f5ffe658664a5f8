# An inline function that returns from inside a try, from its handler and
# past its finally, called from main: the value it returns reaches main on
# every path that goes on (an error no handler takes ends the program there).
class Oops(Exception):
    pass


def check(k: int16) -> int16:
    if k > 5:
        raise Oops
    return k * 3


@inline
def guarded(k: int16) -> int16:
    try:
        return check(k)
    except Oops:
        return -1
    finally:
        print("g", k)


def main():
    print(guarded(1), guarded(99))
    total: int16 = 0
    for k in range(4, 8):
        total += guarded(k)
    print(total)
