# An assignment expression in a loop condition.
def main():
    n = 10
    count = 0
    while (n := n - 3) > 0:
        count = count + 1
    check(n, count)
