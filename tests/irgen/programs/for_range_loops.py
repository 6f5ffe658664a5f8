# Run-time range loops count in a type wide enough for every value their
# counter takes: up past 255, in steps that overshoot, down to -1, and with
# a step whose sign is known only at run time.
def total_below(n: uint16) -> int32:
    total = 0
    for i in range(n):
        total = total + i
    return total


def count_steps(stop: uint8) -> int32:
    count = 0
    for i in range(0, stop, 10):
        count = count + 1
    return count


def countdown_sum() -> int32:
    total = 0
    for i in range(10, -1, -1):
        total = total + i
    return total


def by_step(s: int8) -> int32:
    total = 0
    for i in range(10, 0, s):
        total = total + i
    return total


def main():
    a = total_below(1000)
    b = count_steps(255)
    c = countdown_sum()
    d = by_step(-3)
    e = by_step(4)
    check(a, b, c, d, e)
