# A handler for an exception class catches its subclasses too, however deep,
# and a subclass of a builtin error is caught by the builtin's handler; a
# handler for the subclass still takes only the subclass.
class Fault(Exception):
    pass


class Overheat(Fault):
    pass


class Meltdown(Overheat):
    pass


class BadInput(ValueError):
    pass


def check(n: int) -> int:
    if n > 5:
        raise Meltdown
    if n > 3:
        raise Overheat
    if n > 1:
        raise Fault
    if n < 0:
        raise BadInput
    return n


def classify(n: int) -> int:
    try:
        return check(n)
    except Meltdown:
        return 30
    except Overheat:
        return 20


def main():
    for n in range(-1, 8):
        try:
            print(n, check(n))
        except Fault:
            print(n, "fault")
        except ValueError:
            print(n, "value")
    for n in (0, 2, 4, 6):
        try:
            print(classify(n))
        except Fault:
            print("passed on")
    try:
        raise Meltdown
    except Overheat:
        print("caught in place")
    finally:
        print("done")
