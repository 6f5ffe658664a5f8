# divmod unpacked at top level and in a function: the floor quotient and
# remainder for every sign of the operands.
# library: yes
import drivers.uart

q, r = divmod(17, 5)
print(q, r)


def run(a: int32, b: int32):
    q, r = divmod(a, b)
    print(q, r)


run(-7, 2)
run(7, 3)
