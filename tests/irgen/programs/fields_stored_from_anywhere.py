# A field given a number in __init__ holds any integer once some store may
# take it past a byte: a value from another method, a name or a call, a
# step from outside the class, a step in a subclass's method, or a first
# value past 255. Masks and remainders keep it a byte. A field given a
# function's result holds what the function returns (it was taken for an
# instance of a class of that name and kept 232 of 1000).


def big():
    return 1000


class Counter:
    def __init__(self):
        self.count = 0
        self.low = 5
        self.start = 300
        self.below = -5
        self.made = big()

    def get(self):
        return 350

    def load(self):
        self.count = self.get()
        self.low = (self.low + 250) & 0xFF

    def put(self, n: int):
        self.count = n


class Base:
    def __init__(self):
        self.v = 0


class Child(Base):
    def bump(self):
        self.v += 300


class Tally:
    def __init__(self):
        self.total = 0


c = Counter()
c.load()
print(c.count, c.low, c.start, c.below)
print(c.made)
c.put(400)
print(c.count)
c.count = big()
print(c.count)
t = Tally()
t.total += 300
t.total += 300
print(t.total)
k = Child()
k.bump()
print(k.v)


def run():
    d = Tally()
    d.total -= 1
    print(d.total)


run()
