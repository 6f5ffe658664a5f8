# A bool parameter handed on to another function, or returned, is still a
# bool, and so is one given a comparison or a `not`: print printed 1 or 0
# where Python prints True or False. A call counts wherever it stands (in a
# range(...), a list, a method); one given anything else keeps a number. A
# function never called passes nothing: its flag handed on does not count.
# library: yes
import drivers.uart


def inner(x):
    print("inner", x)


def outer(flag):
    inner(flag)
    return flag


def over(v: int):
    return v > 3


def never(n: int, maybe):
    counted(maybe)


def shown(ok):
    print("shown", ok)
    return 2


def counted(on):
    print("counted", on)
    return 3


def numbered(n):
    print("numbered", n)
    return 1


class Panel:
    def __init__(self):
        self.n = 0

    def refresh(self):
        counted(False)


outer(True)
print(outer(False), over(5), over(1))
shown(over(2))
shown(not over(2))
for i in range(counted(True)):
    pass
numbered(1)
panel = Panel()
panel.refresh()
