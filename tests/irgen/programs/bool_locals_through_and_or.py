# A local given an and/or or a conditional expression of bool locals and
# parameters, or a chain of such locals, prints True and False (it printed
# 1 and 0); so does an untyped parameter whose default is a comparison.


def f(a: bool, c: int):
    y = a if c > 2 else False
    z = a and (c > 1)
    w = a or False
    print(y, z, w, f"{w}")


def g(v: int):
    a = v > 3
    x = a and a
    y = a if v > 1 else False
    ok = True
    for i in range(3):
        ok = ok and i < v
    b = x
    c = b or y
    print(x, y, ok, not c, c)


def h(on=1 > 0):
    print(on)


f(True, 5)
f(False, 5)
f(True, 0)
g(5)
g(2)
g(0)
h()
h(False)
