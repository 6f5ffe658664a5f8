import sensors

def is_main() -> uint8:
    return __name__ == "__main__"
