@inline
def show(x: uint8) -> uint8:
    return x + 1


@inline
def show(s: const[str]) -> uint8:
    return 7


def main():
    foo(show("abc"))
    foo(show(4))
