# A byte buffer made at module level is one buffer: the top-level code and
# the functions read and write the same bytes, whether it is declared with
# its type or given by a plain assignment.
# library: yes
import drivers.uart

frame = bytearray(4)
frame[0] = 0x31
frame[1] = 0x32
scratch: bytearray = bytearray(3)
scratch[2] = 9


def checksum() -> int:
    total = 0
    for i in range(4):
        total += frame[i]
    return total


def fill(value: int):
    for i in range(3):
        scratch[i] = value + i


print(checksum())
frame[3] = 100
print(checksum(), scratch[2])
fill(40)
print(scratch[0], scratch[2], frame[0] + scratch[1])
