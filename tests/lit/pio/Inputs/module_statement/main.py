import steps


def main():
    steps.go()
