# Octal escapes of one to three digits in string, bytes and f-string
# literals, at top level and in a function, read as Python reads them.
# library: yes
import drivers.uart

z = "a\0b"
print(len(z), ord(z[1]), "\101\102", "\1010", len("\0"))


def run():
    s = "x\7y"
    print(len(s), ord(s[1]), f"\101{len(s)}")
    t = "\377\48"
    print(ord(t[0]), ord(t[1]), int(t[2] == "8"), len(t))
    b = bytearray(b"\101\0\777\18")
    print(b[0], b[1], b[2], b[3], b[4], len(b))


run()
