# Fixed arrays read at a run-time index inside a try body, an f-string and a
# conditional expression, at top level and inside a function.
# library: yes
import drivers.uart

g2 = 49
i: uint8 = 2
ta: int32[4] = [5, -20, 1, -4]
tb: uint8[3] = [7, 8, 9]
try:
    print(ta[g2 % 4])
except IndexError:
    print("caught")
print(f"{ta[i]:03d}", tb[i] if i > 1 else 0)


def main():
    a: int32[4] = [5, -20, 1, -4]
    b: int32[4] = [6, -21, 2, -5]
    c: uint8[3] = [7, 8, 9]
    j: uint8 = 2
    print(f"{a[g2 % 4]:03d}")
    try:
        print(b[g2 % 4])
    except IndexError:
        print("caught")
    print(c[j] if j > 1 else 0, c[j - 1])
