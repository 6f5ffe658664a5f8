n = 3
n += 1
grid: uint16[n]
