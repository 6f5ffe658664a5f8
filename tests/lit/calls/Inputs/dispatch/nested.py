def main():
    (1 + 2).go()
