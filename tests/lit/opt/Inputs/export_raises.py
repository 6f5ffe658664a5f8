@export_c
def api():
    raise ValueError


def main():
    pass
