# if/elif/else over run-time values, with and/or/not conditions.
def main():
    x = 5
    if x < 3:
        r = 1
    elif x < 6:
        r = 2
    else:
        r = 3
    y = 10
    if y > 20:
        s = 1
    elif y > 15:
        s = 2
    else:
        s = 3
    t = 0
    if x > 1 and y > 5:
        t = t + 1
    if x > 10 or y > 5:
        t = t + 10
    if not (x == 5):
        t = t + 100
    if x > 10 and y > 5:
        t = t + 1000
    if x > 1 or y > 50:
        t = t + 10000
    check(r, s, t)
