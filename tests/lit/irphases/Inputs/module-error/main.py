import helpers


def main():
    pass
