def main():
    xs: list[uint16] = [1, 2]
    xs.append(5)
