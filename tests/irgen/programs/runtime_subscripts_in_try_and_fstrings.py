# Fixed arrays read at a run-time index inside a try body, an f-string and a
# conditional expression, at top level and inside a function, and arrays
# declared inside a loop body or a try body read at a run-time index.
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


def declared_in_bodies(n: uint8):
    for i in range(n):
        v: uint8[2] = [7, 6]
        print(v[(i * 19) % 2], v[i % 2] if i > 0 else 0)
    try:
        w: int8[3] = [3, 9, -8]
        print(w[n % 3] * 2)
    except ValueError:
        print("e")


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
    declared_in_bodies(3)
