class Timer:
    count: uint8 = 0


def on_tick(t: Timer):
    pass


def main():
    on_tick(Timer())
