# A name given the result of a function declared to return bool prints
# True or False, as the call itself does, also where it first held True.
# library: yes
import drivers.uart

buf = bytearray(3)
n = 0


def put(b: int) -> bool:
    global n
    if n >= len(buf):
        return False
    buf[n] = b
    n += 1
    return True


def count(b: int) -> int:
    return b + 1


ok = True
for i in range(5):
    ok = put(i * 10)
print(ok, n, buf[2])
first = put(1)
c = count(2)
print(first, c, put(2))
