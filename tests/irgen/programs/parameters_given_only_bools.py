# An unannotated parameter given only True or False at every call is a bool:
# print(flag) printed 1 or 0 where Python prints True or False, also when the
# only call is in an f-string. A parameter also given a number stays a number.
# library: yes
import tevko.strfmt as _tevko_strfmt
import drivers.uart


def show(flag):
    print(flag)
    if flag:
        print("on")


def both(a, b=False):
    print(a, b, not a)
    s = f"a={a} b={b}"
    print(s)


def told(on) -> int:
    print("told", on)
    return 7


def mixed(v):
    print(v + 1)


show(True)
show(False)
both(False)
both(True, b=True)
mixed(True)
mixed(5)
print(f"{told(False)}")
