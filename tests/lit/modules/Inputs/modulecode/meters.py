# A module whose top level builds an instance.
class Meter:
    def __init__(self, start: int):
        self.reading = start


meter = Meter(7)
print(meter.reading)
