# An empty main returns normally and calls nothing.
def main():
    pass
