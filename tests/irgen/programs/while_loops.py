# while loops with break and continue: a gcd, a Collatz count, a sum of odd
# numbers.
def main():
    a = 1071
    b = 462
    while b != 0:
        t = a % b
        a = b
        b = t
    n = 27
    steps = 0
    while n != 1:
        if n % 2 == 0:
            n = n // 2
        else:
            n = 3 * n + 1
        steps = steps + 1
    k = 0
    total = 0
    while True:
        k = k + 1
        if k > 10:
            break
        if k % 2 == 0:
            continue
        total = total + k
    check(a, steps, total)
