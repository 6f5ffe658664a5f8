# Compile-time values do not cross run-time loops or branches inside an
# expansion: a countdown on a constant parameter, and a parameter changed
# under a run-time flag.
@inline
def countdown(n: uint8) -> uint8:
    steps = 0
    while n > 0:
        n = n - 1
        steps = steps + 1
    return steps


@inline
def step(n: uint8, flag: uint8) -> uint8:
    if flag:
        n = n + 1
    return n


def run(flag: uint8) -> uint8:
    return step(5, flag)


def main():
    a = countdown(5)
    b = run(0)
    c = run(1)
    check(a, b, c)
