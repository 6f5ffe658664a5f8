# The locals of an @inline function take the type of their first value,
# as the function's own locals would, whatever the arguments of the call:
# a product wider than a byte, a later value past a byte, a negative value
# after a positive one, and the values an unannotated tuple returns.
# library: yes
import drivers.uart


@inline
def product(a: int, b: int) -> int:
    s = a * b
    return s


@inline
def capped(k: int) -> int:
    x = 1
    if k > 2:
        x = 300
    return x


@inline
def low(a: int, b: int) -> int:
    lo = a
    if b < lo:
        lo = b
    return lo


@inline
def minmax(a: int, b: int, c: int):
    lo = a
    hi = a
    if b < lo:
        lo = b
    if c > hi:
        hi = c
    return lo, hi


print(product(7, 100), capped(5), capped(1), low(5, -2))
lo, hi = minmax(5, -2, 900)
print(lo, hi)


def in_function(q: int):
    print(product(q, 100), capped(q), low(q, -2))
    a, b = minmax(q, -7, 1000)
    print(a, b)


in_function(4)
in_function(1)
