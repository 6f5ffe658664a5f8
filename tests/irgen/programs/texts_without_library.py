# Texts printed without the output library are passed by their ids, which
# the test interpreter prints as their texts; a const[str] parameter in an
# f-string prints its text, not its address.
from tevko.types import *

b = True
x = 5


def f():
    print(b)
    print("text", x)


def g(s: const[str], n: int):
    print(f"<{s}> {n}")
    print(f"{s}")
    print(s, n)


f()
print("text", x)
g("abc", 3)
g("xy", 4)
