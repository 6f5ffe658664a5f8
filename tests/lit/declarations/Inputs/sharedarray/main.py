import drivers.uart
import drivers.spi

def main():
    pass
