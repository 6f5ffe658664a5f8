from sensor import reading


def main():
    print(reading(4))
