# Shifts, bitwise and unary operators, at run time and folded.
def main():
    x = 5
    y = 3
    a = x << y
    b = 200 >> y
    n = -16
    c = n >> 2
    d = x & 6
    e = x | y
    f = x ^ y
    g = ~x
    h = -x
    i = not x
    z = 0
    j = not z
    check(a, b, c, d, e, f, g, h, i, j)
    check(5 << 2, -16 >> 2, 6 & 3, 6 | 3, 6 ^ 3, ~0, -5, not 0, not 7, 3 ^ 1)
