# print writes numbers of every width and sign, floats, booleans, texts from
# builtins and names, byte arrays and their slices, with sep and end.
# library: yes
import drivers.uart


def show(v: int8, w: uint32, f: float):
    print(v, w, f)


@inline
def say(s: const[str]):
    print(s, end=" ")


def main():
    big: int32 = -100000
    n: uint16 = 40000
    flag = True
    s: str = "hi"
    print(7, -5, 300, 70000, 2.5, -100000, 4000000000)
    print(big, n, big + 1)
    show(-100, 3000000000, 0.75)
    print()
    print("a", "b", sep="", end="|")
    print(1, 2, sep=", ", flush=True)
    print(True, False, flag)
    print(hex(255), bin(5), str(-3), chr(65), "a" + "b")
    print(s, s + "!", f"<{s}>")
    say("yo")
    say(s)
    h = hex(255)
    print(h, int(h == "0xff"), f"[{h}]")
    t = f"<{chr(65)}{s}>"
    print(t, int(t == "<Ahi>"), int(f"{5:03d}{-6:x}" == "005-6"))
    b = bytearray([104, 9, 10, 0, 92, 200])
    print(b, b[1:3], b[::2])
    check(n)
