import a
import b


def main():
    a.setup()
    b.setup()
    a.setup()
    b.setup()
