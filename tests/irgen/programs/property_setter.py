# A property setter runs in place with `self` standing for the instance.
class Temp:
    def __init__(self, raw: uint8):
        self._raw = raw

    @property
    def celsius(self) -> uint8:
        return self._raw // 4

    @celsius.setter
    def celsius(self, v: uint8):
        self._raw = v * 4


def set_from(t: uint8) -> uint8:
    x = Temp(0)
    x.celsius = t + 1
    return x._raw


def main():
    t = Temp(40)
    t.celsius = 25
    check(t._raw, set_from(4))
