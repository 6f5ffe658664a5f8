# An inline function that builds its instance in one of several returns
# gives the instance the taken return built, named or read in place.
# library: yes
import drivers.uart


class Led:
    def __init__(self, pin: int):
        self.pin = pin

    def on(self) -> int:
        return self.pin * 10


@inline
def pick(c: bool) -> Led:
    if c:
        return Led(1)
    return Led(2)


@inline
def choose(n: int) -> Led:
    if n > 5:
        return Led(n)
    else:
        return Led(n + 20)


@inline
def made(n: int) -> Led:
    return Led(n * 3)


x = True
y = False
print(pick(x).pin, pick(y).pin, choose(7).pin)
l = pick(x)
print(l.on(), l.pin)
m = pick(y)
print(m.on(), m.pin)
k = choose(2)
print(k.on(), k.pin, made(4).pin)


def run(a: bool, b: bool, n: int):
    print(pick(a).pin, pick(b).pin, choose(n).pin)
    p = pick(a)
    print(p.on(), p.pin)
    q = choose(n)
    print(q.on(), q.pin)
    r = made(n)
    print(r.on(), r.pin)


run(True, False, 7)
run(False, True, 1)
