# A module-level instance's field that a function writes, or that a function
# builds anew under `global`, holds what that function gave it once the
# function has run: in the top-level code and in other functions.
# library: yes
import drivers.uart


class P:
    def __init__(self, v: int):
        self.v = v


p = P(4)
q = P(1)


def bump():
    p.v = 7
    q.v += 2


def rebuild():
    global q
    q = P(5)


def show():
    print(p.v, q.v)


print(p.v, q.v)
show()
bump()
print(p.v, q.v)
show()
rebuild()
print(p.v, q.v)
show()


def main_like():
    bump()
    print(p.v, q.v)
    p.v = 2
    show()


main_like()
