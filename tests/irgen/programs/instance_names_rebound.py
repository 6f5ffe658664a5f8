# A name given another name's instance stands for that instance, through
# loops, branches and method calls after it; building a new instance into
# it later leaves the other name's instance alone.
# library: yes
import drivers.uart


class Led:
    def __init__(self, pin: int):
        self.pin = pin

    def on(self) -> int:
        return self.pin * 10


a = Led(1)
b = Led(2)
a = b
print(a.pin, a.on())
b.pin = 4
print(a.pin, a.on())
a = Led(3)
print(a.pin, b.pin, a.on(), b.on())
t = a
u = t
for i in range(2):
    t.pin = t.pin + i
if b.pin > 3:
    print(b.pin)
print(t.pin, t.on(), u.on(), a.pin)
t = Led(9)
print(t.pin, u.pin, a.pin)


def rebound(k: int):
    c = Led(5)
    d = Led(6)
    c = d
    print(c.pin, c.on())
    d.pin = 7
    print(c.pin, c.on())
    c = Led(8)
    print(c.pin, d.pin, c.on(), d.on())
    s = c
    w = s
    for j in range(k):
        s.pin = s.pin + j
    if d.pin > 3:
        print(d.pin)
    print(s.pin, s.on(), w.on(), c.pin)
    s = Led(9)
    print(s.pin, w.pin, c.pin)


rebound(3)
