# A module whose top level builds an instance with a method.
class Gauge:
    def __init__(self, start: int):
        self.level = start

    def doubled(self) -> int:
        return self.level * 2


gauge = Gauge(4)
