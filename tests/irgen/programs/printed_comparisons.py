# A comparison, a `not` and an and/or of them print as True or False, alone,
# in an f-string or held by a name, as do bool(), any(), all() and a call of
# a function declared to return bool; an and/or of numbers prints the number
# it gives.
# library: yes
import drivers.uart


def show(x: int):
    ok = x > 10
    print(x > 10, x == 3, not x, ok, not ok)
    print(x > 0 and x < 5, x < 0 or x == 3, f"<{x >= 3}>")
    print(x and 7, x or 9)


def positive(a: int) -> bool:
    return a > 0


def truth(a: int) -> int:
    return int(bool(a))


show(3)
show(12)
print(bool(3), bool(0), bool(""), truth(-4), truth(0))
level = 14
high = level > 10
print(high, not high, level in (1, 14), level is None)
print(all([level > 1, level < 5]), any([level > 5]), positive(4), positive(-1))
