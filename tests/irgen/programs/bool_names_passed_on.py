# A name given only True, False or a comparison is a bool wherever it is
# passed on: the parameter printed 1 or 0 where Python prints True or False.
# A name given a number anywhere stays a number: computed with, it counts
# as one; shown, it is refused if it is given a bool as well.
# library: yes
import drivers.uart

flag = True
level = 3


def shown(x):
    print("shown", x)


def counted(n):
    print("counted", n)


def check(v: int):
    ok = v > 2
    shown(ok)
    done = False
    if v > 4:
        done = True
    shown(done)
    return ok


def mixed():
    m = False
    m = 7
    counted(m + 1)


shown(flag)
counted(level)
print(check(5), check(1))
mixed()
