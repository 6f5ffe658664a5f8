# A typed list grows past its first block while values are appended, and a
# loop over it reads every element back.
def main():
    xs: list[uint16] = [1, 2]
    for k in range(20):
        xs.append(k * 3)
    total = 0
    count = 0
    for x in xs:
        total = total + x
        count = count + 1
    check(total, count)
