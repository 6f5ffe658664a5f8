# A folded f-string writes a number as a number, even one equal to a string id.
def main():
    s = "ab"
    r = 1 if f"v{256}" == "v256" else 0
    t = f"x{1 + 2}y"
    q = 1 if t == "x3y" else 0
    check(r, q)
