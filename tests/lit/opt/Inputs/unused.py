def unused():
    foo(1)


def main():
    foo(2)
