# Lists of True and False: element reads, the names given them and loop
# variables print True and False, as bools do. Such lists were refused, since
# their elements printed as 1 and 0.
ready: list[bool] = [True, False, True]


def main():
    flags: list[bool] = [False, True]
    pair = [True, False]
    seen: list[bool] = [False, False, False]
    print(flags[0], flags[1], ready[1], pair[0])
    seen[1] = 3 > 2
    flags.append(True)
    flags.append(not flags[0])
    print(seen[0], seen[1], len(flags), flags[0], flags[3])
    first = ready[0]
    print(first, ready[2] and flags[1], f"{seen[1]}")
    count = 0
    for flag in ready:
        print(flag)
        if flag:
            count += 1
    print(count, flags[2])
