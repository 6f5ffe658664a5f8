# A module counter without an annotation, stepped in range loops of known
# length, holds every value it reaches (count += 1 run 300 times ended at 44).
# library: yes
import drivers.uart

count = 0
for i in range(300):
    count += 1
total = 0
for i in range(30):
    total += i
below = 0
for i in range(3):
    for j in range(50):
        if j != 7:
            below -= 1
falling = 100
for k in range(200, 0, -50):
    falling -= k
small = 0
for i in range(10):
    small += 2
print(count, total, below, falling, small)
