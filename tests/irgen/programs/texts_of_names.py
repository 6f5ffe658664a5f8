# A name holding a text compares with a literal by its text, at top level
# (where the name is a module variable read at run time) and in functions,
# and a module-level text given once is read by every function.
# library: yes
import drivers.uart

mode = "fast"
if mode == "fast":
    print("top fast")
print(int(mode != "fast"), int(mode == "slow"), mode)


def describe():
    print(mode, int(mode == "fast"), int(mode != "slow"))
    for ch in mode:
        if ch == "s":
            print("has s")


def local_texts(x: int):
    word = "abc"
    if word == "abc":
        print("local abc")
    if x > 2:
        word = "big"
    else:
        word = "big"
    print(word, int(word == "big"))
    k: uint8 = 0
    while k < len(word):
        print(word[k], end="")
        k += 1
    print()


describe()
local_texts(1)
local_texts(5)
