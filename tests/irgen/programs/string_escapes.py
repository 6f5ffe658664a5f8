# Escapes in string, bytes and f-string literals read as Python reads them:
# \u and \U, the one-letter controls, a backslash ending a line, and an
# unknown escape keeping its backslash.
# library: yes
import drivers.uart

a = "\u0041\U00000042\x43"
print(a, len(a), ord("\a"), ord("\b"), ord("\f"), ord("\v"))
print(len("x\
y"), len("\q"), "\q")


def run():
    s = "\u00e9\u20ac"
    print(len(s), ord(s[0]), ord(s[1]))
    b = bytearray(b"\a\b\f\v\q\
z")
    print(len(b), b[0], b[1], b[2], b[3], b[4], b[5], b[6])
    print(f"\u0041{len(s)}\t|")


run()
