import nosuchmod


def main():
    pass
