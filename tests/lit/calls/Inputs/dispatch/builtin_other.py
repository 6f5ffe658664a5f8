def main():
    n = input()
