# Compile-time values do not cross a run-time loop: a constant-bound inline
# parameter that the loop changes is read from its variable on every pass.
@inline
def total(k: uint8) -> uint8:
    s: uint8 = 0
    for i in range(3):
        s = s + k
        k = k + 1
    return s


def main():
    r = total(2)
    check(r)
