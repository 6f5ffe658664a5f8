# Comparisons with None are decided at compile time, in conditions too.
def main():
    x = 5
    r = 0
    if x == None:
        r = 1
    if x != None:
        r = r + 10
    y = x == None
    z = None
    w = z is None
    check(r, y, w)
