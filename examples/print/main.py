# The print example: numbers of several widths, a flag, f-strings with format
# specifications, a run-time string buffer, sep and end, all written through
# the serial port by the writer routines of drivers/uart.py, and a line
# through the method of its serial-port object.
import drivers.uart
from drivers.uart import UART
import tevko.strfmt as _tevko_strfmt
from tevko.types import int16, uint8, uint32


def report(count: uint8, delta: int16, ticks: uint32):
    print("count", count, "delta", delta, "ticks", ticks)
    print(f"count=0x{count:02X} delta={delta:6} bits={count:08b}")
    line = f"t={ticks} c={count:o}"
    print(line, len(line), sep=" | ")


def main():
    ready = True
    print("ready:", ready)
    report(42, -1234, 3000000000)
    print(2.5, -70000, 65535, sep=", ", end=".\n")
    serial = UART(9600)
    serial.write_str("done\n")
