import display


def main():
    line: bytearray = input("> ")
