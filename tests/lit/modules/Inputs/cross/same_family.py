import attiny_board


def main():
    pass
