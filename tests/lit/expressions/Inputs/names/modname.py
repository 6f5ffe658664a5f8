import sensors

def is_main() -> bool:
    return __name__ == "__main__"
