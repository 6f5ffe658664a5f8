def shown(x):
    print(x)


def report():
    shown(1)
    shown(0.5)
