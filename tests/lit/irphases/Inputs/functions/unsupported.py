def main():
    pass
    x = 1
