# A zero divisor known only at run time raises ZeroDivisionError (code 6).
def main():
    a = 7
    b = 0
    check(a)
    c = a // b
    check(c)
