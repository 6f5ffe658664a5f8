# Comparisons and the values of `and` and `or`, which take the type of both
# operands: `flag and 1000` is 1000 even when flag is a byte.
def main():
    x = 3
    y = 7
    z = 0
    c1 = x < y
    c2 = x == y
    c3 = x != y
    c4 = x >= 3
    c5 = y <= 6
    c6 = x > z
    check(c1, c2, c3, c4, c5, c6)
    a1 = x and y
    a2 = z and y
    o1 = x or y
    o2 = z or y
    check(a1, a2, o1, o2, 0 and 5, 2 and 5, 0 or 5, 2 or 5)
    flag = x in [3, 4]
    v = flag and 1000
    w = z or 1000
    check(v, w)
