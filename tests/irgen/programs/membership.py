# `in` and `not in` against list and tuple literals and against set and dict
# literals bound to names.
def main():
    s = {2, 4, 6}
    d = {1: 10, 2: 20}
    x = 4
    y = 5
    a = x in [1, 2, 4]
    b = y in [1, 2, 4]
    c = x not in (1, 2)
    e = x in s
    f = y in s
    g = y not in d
    k = 2
    h = k in d
    check(a, b, c, e, f, g, h)
    check(3 in [], 3 not in [], 3 in [1, 2, 3], 2 in s, 9 in d)
