@interrupt(5)
@export_c
def both():
    raise ValueError


def main():
    pass
