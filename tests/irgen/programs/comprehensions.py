# Comprehensions run while compiling: Python's division in filters, a range
# step, two for clauses, a loop variable that hides a global, and list
# literals assigned to names, their elements constructed instances too.
i: uint8 = 7


class Led:
    def __init__(self, pin: uint8):
        self.pin = pin
        self.on = 0


def squares() -> uint16:
    sq: uint16[3] = [i * i for i in range(3)]
    return sq[0] + sq[1] * 10 + sq[2] * 100


def main():
    ev: int8[2] = [i for i in range(-6, 0) if i % 4 == 2]
    st: uint8[5] = [k for k in range(0, 10, 2)]
    down: uint8[3] = [k for k in range(9, 0, -3)]
    pairs: uint8[4] = [x + y for x in range(2) for y in [10, 20]]
    xs = [300, 5]
    ys = [v * 2 for v in (1, 2, 3)]
    s = squares()
    leds = [Led(3), Led(5)]
    made = [Led(v + 1) for v in (10, 20)]
    check(ev[0], ev[1], st[4], down[0], down[2], pairs[0], pairs[1], pairs[2], pairs[3], xs[0], ys[2], s, i, leds[1].pin, made[0].pin, made[1].pin)
