@interrupt(5)
def isr():
    raise ValueError


def main():
    pass
