# A module variable without an annotation that is stepped a number of times
# known only at run time holds every value it reaches: `while n < 300:
# n += 1` never ended, a counter bumped 300 times under global printed 44,
# and a countdown to -200 in a while loop never ended. Steps of 1000 under
# global were refused; they now compute.
# library: yes
import drivers.uart

n = 0
while n < 300:
    n += 1
print(n)
presses = 0


def press():
    global presses
    presses += 1


def release():
    global presses
    presses = presses - 2


count = 0
total = 0


def add():
    global count, total
    count = count + 1000
    total += 1000


for i in range(300):
    press()
print(presses)
for i in range(400):
    release()
print(presses)
add()
add()
print(count, total)
depth = 0
while depth > -200:
    depth -= 1
print(depth)
seen = 0
for k in [5, 6, 7]:
    seen += 100
print(seen)
