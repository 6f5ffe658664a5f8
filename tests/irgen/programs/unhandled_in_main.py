# An error no handler takes in main ends the program with its code.
def main():
    check(1)
    try:
        raise IndexError
    except KeyError:
        check(2)
    check(3)
