@inline
def send(v: uint8, k: int8):
    foo(v, k)
    bar(v)
    bar(v)
    bar(v)

def run(x: uint8):
    send(x, -5)
    send(x, 3)

def main():
    run(1)
