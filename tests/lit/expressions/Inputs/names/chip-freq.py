def main():
    x = __CHIP__.freq
