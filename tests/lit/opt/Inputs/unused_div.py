def never():
    for i in range(3):
        foo(100 // i)


def main():
    pass
