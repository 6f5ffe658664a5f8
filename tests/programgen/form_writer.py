"""What the writers of forms beside the main program share: their own random
sequence, fresh names with a prefix of their own, the definitions they put at
module level and the statements of the function that runs them."""


class FormWriter:
    PREFIX = "f"

    def __init__(self, rng):
        self.rng = rng
        self.names = 0
        self.lines = []  # definitions, at module level
        self.calls = []  # the statements of the function that runs them

    def name(self, prefix):
        self.names += 1
        return f"{self.PREFIX}{prefix}{self.names}"
