# A list of capacity 128 grows to the 255 its capacity byte holds and keeps
# every value across the growth.
# cpython: no
# call: check(200, 19900, 199)
def main():
    xs: list[uint8] = list(128)
    for k in range(200):
        xs.append(k)
    count = 0
    total = 0
    last = 0
    for x in xs:
        count = count + 1
        total = total + x
        last = x
    check(count, total, last)
