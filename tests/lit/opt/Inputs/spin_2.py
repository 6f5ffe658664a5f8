@inline
def spin(v: uint8):
    foo(v)
    foo(v)

def run(x: uint8):
    spin(x)
    spin(x)

def main():
    run(3)
