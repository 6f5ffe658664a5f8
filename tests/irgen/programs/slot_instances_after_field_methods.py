# A method that gives a field a new value, called on an instance whose class
# has methods of its own besides (so the instance is also held in its slot
# array), leaves the new value where the field is read.
# library: yes
import drivers.uart


class Counter:
    def __init__(self, start: uint8):
        self.count: uint8 = start

    def bump(self, by: uint8):
        self.count = (self.count + by) % 50


class Named(Counter):
    def __init__(self, tag: int16):
        super().__init__(4)
        self.tag = tag

    def zero(self) -> uint16:
        return 0


c = Named(-2)
c.bump(c.count)
print(c.count)
c.bump(3)
print(c.count, c.tag)


def run():
    d = Named(7)
    d.bump(d.count)
    print(d.count)
    d.bump(5)
    print(d.count, d.tag)


run()
