# Floor division and modulo for every sign combination, at run time and folded.
def main():
    a = 7
    b = 2
    na = -7
    nb = -2
    r1 = a // b
    r2 = na // b
    r3 = a // nb
    r4 = na // nb
    m1 = a % b
    m2 = na % b
    m3 = a % nb
    m4 = na % nb
    check(r1, r2, r3, r4, m1, m2, m3, m4)
    check(7 // 2, -7 // 2, 7 // -2, -7 // -2, 7 % 2, -7 % 2, 7 % -2, -7 % -2)
