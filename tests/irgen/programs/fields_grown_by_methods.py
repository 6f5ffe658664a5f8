# A field given a number in __init__ and grown by a method holds any
# integer: five adds of 200 printed 232 for 1000, on a module's instance
# and on a function's.
# library: yes
import drivers.uart


class Acc:
    def __init__(self):
        self.total = 0
        self.count = 0
        self.scale = 1000

    def add(self, v: int):
        self.total += v
        self.count = self.count + 1

    def shrink(self):
        self.scale -= 1300


acc = Acc()
for i in range(5):
    acc.add(200)
acc.shrink()
print(acc.total, acc.count, acc.scale)


def local():
    a = Acc()
    a.add(-300)
    a.add(30000)
    a.add(30000)
    print(a.total, a.count)


local()
