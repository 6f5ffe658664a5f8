class C:
    def __init__(self):
        self.h: list[uint8] = []
        self.n = 0


c = C()
print(c.n)
