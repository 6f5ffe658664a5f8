def main():
    s = ",,".join([1])
