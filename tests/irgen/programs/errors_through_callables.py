# An error raised in a function called through a Callable reaches the
# caller: a try around the call catches it, and one nobody catches ends the
# program (the error was lost and the call went on with its result).


def risky(n: int) -> int:
    if n > 5:
        raise ValueError("too big")
    return n * 2


def warn(n: int):
    if n == 0:
        raise KeyError("zero")
    print("warned", n)


def apply(fn: Callable, v: int) -> int:
    return fn(v)


def each(fn: Callable, v: int):
    fn(v)


def run():
    print(apply(risky, 2))
    try:
        print(apply(risky, 9))
    except ValueError:
        print("caught")
    f: Callable = risky
    try:
        print(f(8))
    except ValueError:
        print("caught2")
    each(warn, 3)
    try:
        each(warn, 0)
    except KeyError:
        print("caught3")


run()
print(apply(risky, 10))
print("not reached")
