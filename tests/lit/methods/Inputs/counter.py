class Counter:
    def __init__(self):
        self.n = 0

    def reset(self):
        self.n = 0

    def bump(self):
        self.reset()


def main():
    c = Counter()
    c.bump()
    foo(c.n)
