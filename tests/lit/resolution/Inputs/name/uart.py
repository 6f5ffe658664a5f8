# Only run as a program does this pull in its demo.
if __name__ == "__main__":
    import uartdemo

baud: uint16 = 9600
