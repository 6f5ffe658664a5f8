def main():
    print(int.from_bytes([1, 2, 3], "little"))
