# `x = x` leaves x as it was.
def main():
    x = 5
    x = x
    y = x + 1
    check(x, y)
