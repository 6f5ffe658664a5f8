# A module variable without an annotation that is stepped down, or stepped
# by x = x + c, holds every value it reaches: x = x - 20 made 10 into 246,
# a countdown in a while loop or in a function under global went from 0 to
# 255, and y = y + 1 written 300 times printed 44.
# library: yes
import drivers.uart
from tevko.types import *

x = 10
x = x - 20
print(x)
left = 3
while left > -2:
    left -= 1
print(left)
level = 200
level = level + 100
print(level)
y = 0
for i in range(300):
    y = y + 1
print(y)
credit = 2


def spend(cost: int8):
    global credit
    credit = credit - cost


def tick():
    global left
    left -= 1


spend(5)
tick()
print(credit, left)
