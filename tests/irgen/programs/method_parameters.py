# A method's parameter without a type holds what its calls pass, however
# wide: c.show(1000) printed 232, a field set from one printed 232, and one
# its body steps (`x += 1`) holds what the steps reach: c.step(255) printed
# 0. A method returning such a parameter returns its type.
class Meter:
    def __init__(self):
        self.n = 0

    def step(self, x):
        x += 1
        return x

    def twice(self, x):
        x = x * 2
        return x

    def put(self, x):
        self.n = x

    def get(self, x):
        return x


class Node:
    def __init__(self, v: int):
        self.v = v
        self.seen = 0

    def absorb(self, other):
        self.v += other.v

    def add(self, k):
        self.v = self.v + k
        self.seen += 1

    def relay(self, k):
        self.add(k)

    def show(self, x):
        print(x, x + 1)

    def scaled(self, k, by=3):
        return k * by


class Acc:
    def __init__(self):
        self.total = 0
        self.n = 0

    def push(self, x):
        self.total += x
        self.n += 1


def main():
    m = Meter()
    print(m.step(255), m.step(7), m.twice(200))
    m.put(1000)
    print(m.n, m.get(-5), m.get(40000))
    Meter.put(m, 300)
    print(m.n)
    a = Node(5)
    b = Node(7)
    a.absorb(b)
    a.relay(1000)
    a.add(-3)
    print(a.v, a.seen)
    a.show(1000)
    a.show(-3)
    for i in range(2):
        a.show(300 + i)
    print(a.scaled(300), a.scaled(2, by=400), a.scaled(k=7))
    acc = Acc()
    for i in range(5):
        acc.push(200 + i)
    acc.push(70000)
    print(acc.total, acc.n)
