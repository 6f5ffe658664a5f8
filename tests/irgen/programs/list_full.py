# A list that holds 255 elements cannot grow: the next append is an
# IndexError.
# cpython: no
# outcome: unhandled 3
# call: check(255)
def main():
    xs: list[uint8] = list(255)
    n = 0
    for k in range(256):
        if n == 255:
            check(n)
        xs.append(1)
        n = n + 1
