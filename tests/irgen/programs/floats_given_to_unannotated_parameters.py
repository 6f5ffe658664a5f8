# A parameter left without a type that every call gives a float is a float:
# it printed 1 for 1.5 and 4 for twice 2.5. A float named, divided or
# returned by a float function counts, and so does one handed on.
# library: yes
import drivers.uart

rate = 0.25


def twice(v):
    print(v * 2)


def scaled(v, k: int):
    print(v * k, f"<{v}>")
    passed_on(v)


def passed_on(w):
    print("on", w - 1)


def half(n: int) -> float:
    return n / 2


def run():
    local = 1.5
    scaled(local, 3)
    scaled(7 / 2, 2)


twice(2.5)
twice(rate)
scaled(half(5), 2)
run()
