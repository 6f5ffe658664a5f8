import uart

if __name__ == "__main__":
    import demo

x: uint8 = 1
