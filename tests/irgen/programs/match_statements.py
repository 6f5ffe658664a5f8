# match over values, `|` alternatives, captures and guards; a guard that can
# fail at run time keeps the later cases even when the subject is constant.
MODE = 3


def main():
    x = 0
    match MODE:
        case 3 if x > 0:
            r = 1
        case _:
            r = 2
    v = 7
    match v:
        case 1 | 2:
            a = 10
        case 7 | 8:
            a = 20
        case _:
            a = 30
    match v:
        case 5:
            b = 1
        case other if other > 6:
            b = other * 2
        case _:
            b = 0
    match MODE:
        case 1:
            c = 1
        case 3:
            c = 3
        case _:
            c = 0
    check(r, a, b, c)
