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


x = True
print(pick(x).on())
