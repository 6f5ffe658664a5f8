def main():
    x = 1 + 2
