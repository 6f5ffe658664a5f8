# A loop variable written in its body does not change the iteration; at top
# level a module global loop variable is the global for reads and stores.
k = 5
for k in range(3):
    pass
check(k)

seen: int = 0
for k in range(4):
    seen = seen * 10 + k
    k = 10
check(seen, k)

n: uint8 = 3
wide = 0
for wide in range(998, 1001):
    pass
for k in range(n):
    pass
check(wide, k)

for k in [4, 6]:
    seen = k
check(seen, k)


def body_writes(n: uint8) -> uint8:
    s: uint8 = 0
    for i in range(n):
        s += i
        i = 10
        s += i
    return s


def nested_same_name() -> uint8:
    s: uint8 = 0
    for i in range(3):
        for i in range(2):
            s += 1
    return s


def global_loop():
    global k
    for k in range(7, 9):
        pass


def unrolled_global():
    global k
    for k in (3, 9, 1):
        pass


def reads_global() -> uint8:
    return k


check(body_writes(3), nested_same_name())
global_loop()
check(k, reads_global())
unrolled_global()
check(reads_global())
