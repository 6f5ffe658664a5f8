@interrupt(3)
def tick():
    pass


@export_c
def api():
    pass


def unused():
    pass


def main():
    pass
