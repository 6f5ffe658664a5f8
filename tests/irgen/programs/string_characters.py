# A string is counted, indexed and iterated by characters, and a character
# taken from a text prints as that character: subscripts (negative ones
# too), one-character names, loop variables over short and long texts, a
# module text read in a function, at top level and in a function.
# library: yes
import drivers.uart

WORD = "h\u00e9llo!"
LONG = "abcdefghijklmnop"

s = "\u00e9!"
for c in s:
    print(ord(c))
print(s[-1], ord(s[0]), ord(s[-2]), len(s))
t = "abc"
c = t[1]
print(c, t[-1], t[0], len(c))
d = "q"
print(d, ord(d), int(d == "q"))


def show(i: uint8):
    w = "xyz"
    print(w[i], LONG[i], LONG[-1])


def run():
    n: uint8 = 0
    for ch in WORD:
        if ord(ch) > 127:
            n += 1
        else:
            print(ch, end="")
    print()
    for ch in LONG:
        if ch == "e":
            n += 10
        if ch < "d":
            print(ch, end="")
    print()
    print(n, len(WORD), len(LONG))
    u = "ok"
    for ch in u:
        print(ch)
    k = u[-2]
    print(k, f"<{u[0]}{k}{u[1]}>")
    show(2)


run()
