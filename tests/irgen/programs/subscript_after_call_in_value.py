# A call in the value of a subscript store runs before the subscript is
# read: the call may change what the subscript reads.
# library: yes
import drivers.uart

pos: uint8 = 7
data: list[int16] = [0, 0, 0]


def advance(step: uint8) -> int16:
    global pos
    pos %= step
    return pos * 10 - 1


data[(2 + pos) % 3] = advance(4)
print(data[0], data[1], data[2], pos)


def in_function(step: uint8):
    global pos
    pos = 8
    data[(pos + 1) % 3] = advance(step)
    print(data[0], data[1], data[2], pos)


in_function(5)
