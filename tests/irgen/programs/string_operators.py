# Texts under operators at top level and in functions: a repetition by a
# constant count and a '+' of one-character literals fold to their text; a
# constant subscript of a text counts characters, not bytes.
# library: yes
import drivers.uart

line = "-" * 6
print("ab" * 3, 2 * "xy", line)
print("a" + "b", "=" * 0 + "|", "-" * 1)
t = "é!"
print(ord(t[0]), ord(t[1]), len(t))


def show(n: uint8):
    bar = "#" * 3
    print(bar, "<" + "o" * 2 + ">", n)
    s = "é!"
    print(ord(s[0]), ord(s[1]), int(s[1] == "!"), len(s))
    print(f"[{'ab' * 2}]")


show(4)
