def main():
    x: uint8 = 1
    print(f"value {x=}")
