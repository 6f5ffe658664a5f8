def main():
    x = 5
    x = x + 1
