# f-strings and string buffers written to a UART object go through the
# program-wide writers; println ends the line.
# library: yes
import tevko.strfmt as _tevko_strfmt
from drivers.board import uart


def main():
    x: uint8 = 200
    y: int16 = -3
    uart.write_str(f"x={x:04X} ")
    uart.println(f"y={y}")
    s = f"<{x}|{y}>"
    uart.write_str(s)
    uart.println(s)
    uart.println(f"{True} done")
    check(x)
