class Pair:
    def swap(self):
        self.a, self.b = self.b, self.a
