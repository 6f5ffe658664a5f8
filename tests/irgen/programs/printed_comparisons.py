# A comparison, a `not` and an and/or of them print as True or False, alone,
# in an f-string or held by a name; an and/or of numbers prints the number
# it gives.
# library: yes
import drivers.uart


def show(x: int):
    ok = x > 10
    print(x > 10, x == 3, not x, ok, not ok)
    print(x > 0 and x < 5, x < 0 or x == 3, f"<{x >= 3}>")
    print(x and 7, x or 9)


show(3)
show(12)
level = 14
high = level > 10
print(high, not high, level in (1, 14), level is None)
