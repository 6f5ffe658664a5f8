def unused():
    pass


def main():
    pass
