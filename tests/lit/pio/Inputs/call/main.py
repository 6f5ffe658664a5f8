def helper():
    pass


def main():
    helper()
