# An empty text is false and any other text true, though every text is a
# nonzero id: in `if`, `while`, `not`, a choice, `and`/`or` conditions and a
# choice of texts printed.
from tevko.types import *

EMPTY = ""
WORD = "on"


def main():
    if "":
        check(1)
    else:
        check(2)
    check(not "", not EMPTY, not WORD)
    while EMPTY:
        check(3)
    if not EMPTY and WORD:
        check(4)
    if EMPTY or not WORD:
        check(5)
    check(7 if EMPTY else 8, 9 if WORD else 10)
    print("yes" if EMPTY else "no")
