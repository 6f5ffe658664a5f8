def main():
    buf: bytearray = bytearray(4)
    x = buf["a"]
