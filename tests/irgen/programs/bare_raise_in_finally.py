# A bare raise in a finally that runs for an error raises that error again,
# though an outer handler is handling another: the finally's error was the
# outer handler's before. A finally that runs after the handled error (or
# none) raises the outer handler's error.
class E1(Exception):
    pass


class E2(Exception):
    pass


def propagating():
    try:
        raise E1
    except E1:
        try:
            raise E2
        finally:
            raise


def from_handler():
    try:
        raise E1
    except E1:
        try:
            raise E2
        except E2:
            raise KeyError
        finally:
            raise


def after_handled():
    try:
        raise E1
    except E1:
        try:
            raise E2
        except E2:
            pass
        finally:
            raise


def without_error():
    try:
        raise E1
    except E1:
        try:
            print("body")
        finally:
            raise


def run(which: int):
    try:
        if which == 0:
            propagating()
        elif which == 1:
            from_handler()
        elif which == 2:
            after_handled()
        else:
            without_error()
    except E1:
        print("E1")
    except E2:
        print("E2")
    except KeyError:
        print("KeyError")


def main():
    run(0)
    run(1)
    run(2)
    run(3)
