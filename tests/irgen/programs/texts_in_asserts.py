# An assert compares texts by their characters, as Python's str does, not by
# the order the compiler met them in: ordering, equality, `in` and `not in`
# between literals, names given a text, sums and repetitions; an empty text
# is false.
from tevko.types import *

GREETING = "hello"
LATE = "b"


def main():
    assert "ab" < "b" and "b" > "ab" and "ab" <= "ab" and "abc" >= "ab"
    assert LATE > "a" and GREETING < "help" and "Z" < "a" and "" < "a"
    assert "ab" != "b" and not ("ab" == "b") and GREETING == "hel" + "lo"
    assert "ell" in GREETING and "b" in "abc" and "z" not in "abc" and "" in "x"
    assert "ab" * 2 == "abab" and "a" < "ab" < "b"
    assert not "" and ("" or "x") == "x" and ("y" and "") == ""
    assert "ab" != 3 and not ("ab" == 256)
    check(len(GREETING), GREETING == "hello")
