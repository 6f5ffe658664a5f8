# Parameters and locals named like an instance another module defines at
# its top level are the function's own values.
# library: yes
import drivers.uart
import drivers.board


def scaled(led: int) -> int:
    return led * 2


def bumped(x: int) -> int:
    led = x + 1
    return led * 3


def shown(led: int):
    print(led, f"<{led}>")
    if led:
        print("lit")
    a, b = led, 1
    print(a + b)


def passed(led: int):
    return led


class Lamp:
    def __init__(self, level: int):
        self.level = level


@inline
def brighter(led: Lamp) -> int:
    return led.level + 1


def main():
    led = 7
    print(scaled(4), bumped(2), led * 2, led + 1, brighter(Lamp(3)))
    shown(5)
    shown(0)
    print(passed(6) + 1)
