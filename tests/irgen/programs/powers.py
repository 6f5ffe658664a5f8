# Powers: a run-time base unrolls into multiplications, constants fold, and
# `^` folds like the other bitwise operators.
def main():
    x = 3
    a = x ** 0
    b = x ** 1
    c = x ** 2
    d = x ** 5
    p = 2 ** (3 ^ 1)
    check(a, b, c, d, p, 2 ** 10, 3 ** 3, (-2) ** 3, 7 ** 0)
