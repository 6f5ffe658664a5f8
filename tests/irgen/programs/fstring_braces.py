# f-strings with doubled braces write a brace; a field may hold a nested
# f-string or a quoted brace, at top level and in functions, printed and
# written to the UART.
# library: yes
import tevko.strfmt as _tevko_strfmt
from drivers.board import uart
from tevko.types import *

a: uint8 = 3
print(f"{{a}} is {a}", f"{{{a}}}", f"}}{{")
print(f"[{f'{a}-{a + 1}'}]", f"{'{'}{a}{'}'}")
uart.println(f"{{x}}={a:02d}")


def main():
    b: int16 = -5
    print(f"{{b}}={b}", f"<{f'{b:03d}'}>")
    uart.write_str(f"{{{b}}}")
    uart.println(f"{f'{b}'}")
