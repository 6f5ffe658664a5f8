def main():
    x = 37
