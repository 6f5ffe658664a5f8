@export_c
@interrupt(5)
def both():
    raise ValueError


def main():
    pass
