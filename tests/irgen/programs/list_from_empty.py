# A list of capacity 0 grows to the default capacity at its first append,
# and a list declared without room grows as many times as it needs.
# cpython: no
# call: check(3, 6, 20, 190)
def main():
    xs: list[uint8] = list(0)
    xs.append(1)
    xs.append(2)
    xs.append(3)
    n = 0
    total = 0
    for x in xs:
        n = n + 1
        total = total + x
    ys: list[int16] = list(1)
    for k in range(20):
        ys.append(k)
    m = 0
    s = 0
    for y in ys:
        m = m + 1
        s = s + y
    check(n, total, m, s)
