# An error raised in a finally body that runs on the way out by return, break
# or continue (or in the __exit__ of a with left by return) goes to the
# handlers around the try, not to the try's own: the finally copy was lowered
# under the try's catch label, so its own handler took the error and the
# finally body ran again.
class Oops(Exception):
    pass


runs: int16 = 0


def boom(n: int16) -> int16:
    global runs
    runs += 1
    if n > 0:
        raise Oops
    return 0


def by_return(n: int16) -> int16:
    try:
        return n * 2
    except Oops:
        print("inside")
        return -1
    finally:
        boom(n)


def raise_in_finally(n: int16) -> int16:
    try:
        return n
    except Oops:
        print("inside")
        return -1
    finally:
        if n > 0:
            raise Oops


def from_handler(n: int16) -> int16:
    try:
        raise ValueError
    except ValueError:
        return 5
    finally:
        boom(n)


def past_inner_try(n: int16) -> int16:
    try:
        try:
            return n
        except Oops:
            return -2
    finally:
        boom(n)


def caught_in_same_function(n: int16) -> int16:
    try:
        try:
            return n
        except Oops:
            return -3
        finally:
            boom(n)
    except Oops:
        return 40 + n


def by_break(n: int16) -> int16:
    i: int16 = 0
    while i < 3:
        i += 1
        try:
            if i == 2:
                break
        except Oops:
            return -4
        finally:
            if i == 2:
                boom(n)
    return i


def by_continue(n: int16) -> int16:
    total: int16 = 0
    for i in range(3):
        try:
            if i == 1:
                continue
            total += i
        except Oops:
            return -5
        finally:
            if i == 1:
                boom(n)
    return total


@inline
def inline_return(n: int16) -> int16:
    try:
        return n + 1
    except Oops:
        return -6
    finally:
        boom(n)


class Guard:
    def __init__(self, n: int16):
        self.n = n

    def __enter__(self):
        return self

    def __exit__(self, t, v, tb):
        boom(self.n)


def from_with(n: int16) -> int16:
    try:
        with Guard(n):
            return n + 2
    except Oops:
        print("with", runs)
    return -7


def run(which: int16, n: int16) -> int16:
    if which == 0:
        return by_return(n)
    if which == 1:
        return raise_in_finally(n)
    if which == 2:
        return from_handler(n)
    if which == 3:
        return past_inner_try(n)
    if which == 4:
        return caught_in_same_function(n)
    if which == 5:
        return by_break(n)
    if which == 6:
        return by_continue(n)
    if which == 7:
        return from_with(n)
    return inline_return(n)


def main():
    global runs
    for which in range(9):
        for n in range(2):
            runs = 0
            try:
                print(which, n, run(which, n), runs)
            except Oops:
                print(which, n, "outside", runs)
