# Dict literals as lookup tables: constant and run-time keys, and defaults
# that count in the result's type.
def main():
    d = {1: 10, 2: 20, 5: 300}
    k = 2
    a = d[k]
    k = 5
    b = d[k]
    k = 3
    c = d.get(k, 7)
    e = {1: 10, 2: 20}
    f = e.get(k, 300)
    check(a, b, c, f, d[1], d.get(9, 7))
