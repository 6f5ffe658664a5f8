# Loops over constant texts longer than 8 characters held by a module name
# and by a local, with break and continue.
MSG = "hello world"


def main():
    n = 0
    spaces = 0
    for c in MSG:
        if c == " ":
            spaces = spaces + 1
            continue
        n = n + 1
    s = "abcdefghijk"
    for c in s:
        if c == "e":
            break
        n = n + 1
    check(n, spaces)
