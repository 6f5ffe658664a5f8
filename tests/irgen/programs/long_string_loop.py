# A constant string longer than 255 characters is read from flash with an
# index wide enough to reach its end.
def main():
    n = 0
    b = 0
    for c in "abababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababab":
        n = n + 1
        if c == "b":
            b = b + 1
    check(n, b)
