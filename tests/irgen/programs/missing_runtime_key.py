# A run-time key missing from a dict literal raises KeyError (code 4).
def main():
    d = {1: 10, 2: 20}
    k = 3
    check(d[1])
    v = d[k]
    check(v)
