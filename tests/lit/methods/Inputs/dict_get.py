def main():
    d = {1: 2}
    foo(d.get(1, 0))
