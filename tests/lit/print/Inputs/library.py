import drivers.uart


def main():
    print("hi")
