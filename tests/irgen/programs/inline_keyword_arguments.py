# An @inline function's parameter given an argument by keyword is bound as
# the same argument given by position: one without a type given a float
# holds the float (f(x=1.5) printed 2 for 3.0), and a list is the list
# (f(t=[1, 2, 3]) was refused). One left to a float default stays a float
# (c=0.5 added 0).
@inline
def twice(x):
    print(x * 2)


@inline
def shifted(x, by=1):
    print(x + by)


@inline
def mixed(a, b, c=0.5) -> float:
    return a * 10 + b + c


@inline
def total(t, k=0):
    s = 0
    for v in t:
        s += v
    print(s + k)


def main():
    w = 0.75
    twice(1.5)
    twice(x=1.5)
    twice(x=w)
    shifted(2.5)
    shifted(x=2.5)
    shifted(by=0.25, x=2)
    shifted(x=w, by=w)
    print(mixed(1, c=0.25, b=2.5))
    print(mixed(b=1, a=w))
    total([1, 2, 3])
    total(t=[1, 2, 3])
    total(k=1, t=[4, 5])
