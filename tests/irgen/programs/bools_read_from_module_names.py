# Names given a copy, an and/or, a conditional expression or a max() or
# min() of the module's bools, attributes that are bools or bool locals
# print True and False, at module level and in functions (they printed 1
# and 0); a function's copy of a module name follows that name, not another
# function's local of the same text.
flag = True
other = False
both = flag and other
either = flag or other
copied = flag
again = copied
top = max(flag, other)
low = min(flag, other)
n = 5


class P:
    def __init__(self):
        self.on = True


def f(c: int):
    p = P()
    s = p.on or flag
    q = flag if c > 1 else other
    r = p.on if c > 1 else flag
    print(s, q, r)


def g(a: bool, b: bool):
    m = max(a, b)
    k = min(a, b, a)
    print(m, k, max(a, b), min(flag, b))


def h():
    y = flag
    k = n
    print(y, k)


def shadow(flag: int, n: bool):
    print(flag, n)


print(both, either, copied, again, top, low)
print(max(flag, other), min(flag, other))
f(2)
f(0)
g(True, False)
g(False, False)
h()
shadow(7, True)
