def main():
    p = ptr(0x25)
    check(p)
