# A method's float parameter keeps the fraction of a float it is given: it
# printed 2.0 for 2.5.
# library: yes
import drivers.uart


class Meter:
    def __init__(self):
        self.k = 3

    def scale(self, v: float):
        print(v * self.k, v)


m = Meter()
m.scale(2.5)
m.scale(-0.75)
step = 1.25
m.scale(step)
