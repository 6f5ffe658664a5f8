# Conditional expressions: decided at compile time, or tested at run time
# with a result wide enough for both values.
def main():
    x = 5
    a = 1 if x > 3 else 2
    b = 10 if x > 7 else 300
    c = x if 1 else 99
    d = x + 1 if x else 0
    e = 7 if 0 else 8
    check(a, b, c, d, e)
