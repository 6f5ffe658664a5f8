def main():
    buf: bytearray = bytearray(4)
    buf[1:3:0]
