class LCD:
    def __init__(self, width: uint8):
        self.width = width

    @inline
    def print_str(self, s: str):
        pass
