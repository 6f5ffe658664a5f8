# Tuple assignments in the top-level code write the module's variables: a
# swap, a rotation and a pair stepped in a loop, read back at top level and
# by a function.
# library: yes
import drivers.uart

a = 5
b = 9
a, b = b, a
print(a, b)
x, y, z = 1, 2, 3
z, x, y = x, y, z
print(x, y, z)
n = 0
s = 0
while n < 5:
    n, s = n + 1, s + n
print(n, s)


def total() -> int:
    return a * 100 + b * 10 + s


print(total())
