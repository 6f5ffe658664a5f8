# A loop over a typed list or a long constant string whose variable is a
# module global writes the global, in the top-level code and under `global`.
from tevko.types import *

c = 0
for c in "a long constant text":
    pass
check(c == "t")

e: int8 = 0
ws: list[int8] = [4, -3, 8, -6]
for e in ws:
    pass
check(e)


def last_char_is_t() -> bool:
    return c == "t"


def last_char_is_l() -> bool:
    return c == "l"


def read_e() -> int8:
    return e


check(last_char_is_t(), read_e())


def loop_text():
    global c
    for c in "another long text!":
        if c == "l":
            break


def loop_list(total: int8) -> int8:
    global e
    for e in ws:
        total += e
        if e == 8:
            break
    return total


loop_text()
check(last_char_is_l(), last_char_is_t())
check(loop_list(1), e, read_e())
for e in ws:
    ws.pop()
check(e, len(ws))
