import goodmod
import badmod


def main():
    pass
