# A loop over a range whose bound is computed ((g & 7) + 2, n % 8 + 2)
# counts in a type that keeps arithmetic on the counter signed: i - 14 is
# negative, printed and formatted as such; at top level and in a function.
# library: yes
import drivers.uart

g = 92
for i in range(1, (7 & g) + 2, 2):
    print(i - 14, f"{i - 14} {(i - 59) << 0:b} {i - 700:x}")
for j in range(1, (g + g) % 8 + 2, 2):
    print(j - (j << 2))


def run(n: uint16):
    for k in range(1, (7 & n) + 2, 2):
        print(k - 14, f"{k - 14} {(k - 59) << 0:b} {k - 700:x}")
    for m in range(1, (n + n) % 8 + 2, 2):
        print(m - (m << 2))


run(g)
