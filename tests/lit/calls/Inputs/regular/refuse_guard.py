from guarded import g


def main():
    g()
