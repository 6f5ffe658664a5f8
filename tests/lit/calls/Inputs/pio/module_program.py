import pio_lib


def main():
    pio_lib.start()
