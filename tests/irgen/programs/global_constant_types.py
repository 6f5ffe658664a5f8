# Unannotated module variables hold every constant the program assigns them,
# at top level, in its branches and loops, and in functions under global.
count = 1000
offset = -3
small = 7
big = 0
level = 0
total = 0
last = 0
down = 0


def raise_level():
    global level
    level = 40000


def run() -> uint32:
    global big
    big = 70000
    raise_level()
    return big


count = count + 1
if count > 5:
    total = -200
for last in range(250, 300, 7):
    pass
for down in range(5, -40000, -20000):
    pass
check(count, offset, small, total, last, down)
check(run(), level)
