# A loop counter with a run-time bound meets a negative value: in a
# conditional expression, and in arithmetic with a signed operand.
# library: yes
import drivers.uart

g: uint16 = 4
h: int16 = 300
for i in range(g):
    print(-14 if i > 1 else i, i - int16(h))


def run(n: uint16):
    for k in range(n):
        print(k if k < 2 else -3, k - h)


run(g)
