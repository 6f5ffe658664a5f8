# A parameter without a type that its body steps (`x += k`, `x = x * 2`,
# `x <<= 1`, a loop adding to it) holds what the steps reach, whatever the
# arguments: bump(255) printed 0. One kept in range by a mask or a remainder
# stays as narrow as its arguments.
last: int32 = 0


def bump(x):
    x = x + 1
    return x


def doubled(x):
    global last
    x = x * 2
    last = x


def shifted(x):
    x <<= 1
    print("shifted", x)


def summed(n, times):
    for i in range(times):
        n += 200
    return n


def lowered(x):
    x -= 1
    return x


def affine(x):
    x = 2 * x - 10
    return x


def scaled(x=3):
    x *= 100
    return x


def wrapped(x):
    x = (x + 1) % 256
    return x


def masked(x):
    x = (x + 3) & 0xFF
    return x


def passed_on(v):
    return bump(v)


def main():
    print(bump(255), bump(7))
    doubled(200)
    print(last)
    doubled(-100)
    print(last)
    shifted(250)
    print(summed(5, 3), summed(0, 0))
    print(lowered(0), lowered(9))
    print(affine(3), affine(200))
    print(scaled(), scaled(5))
    print(wrapped(255), masked(254))
    print(passed_on(255))
    total = bump(200) + bump(255)
    print(total)
