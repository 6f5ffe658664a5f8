import a.b
import a


def main():
    pass
