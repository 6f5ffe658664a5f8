# A value copied into a temporary is forwarded only while its source holds
# it: a finally body that writes the returned parameter, a local written in
# a loop after it was copied.
def keep_before_finally(x: uint8) -> uint8:
    try:
        return x
    finally:
        x = 0


def main():
    a = keep_before_finally(7)
    s = 0
    i = 0
    while i < 3:
        t = i
        i = i + 1
        s = s + t
    check(a, s, i)
