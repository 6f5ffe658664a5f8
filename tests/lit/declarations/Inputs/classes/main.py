class Base:
    def area(self) -> uint8:
        return 0

class Square(Base):
    @inline
    def side(self) -> uint8:
        return 2

class Timer:
    pass

def on_tick(t: Timer):
    pass

def main():
    pass
