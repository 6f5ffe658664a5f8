# An inline function's parameter without a type given a text prints the
# text (its id or its character code printed as a number), and one given a
# float holds the float (the variable was never written, or kept 2 of 2.5).


@inline
def show(x):
    print("v", x)


@inline
def tell(label, x):
    print(f"{label}={x}")


@inline
def grown(x, k: int) -> float:
    x = x + 1.0
    for i in range(k):
        x = x + 0.5
    return x


@inline
def typed(x: float):
    print(x * 2.0, x)


msg = "name"
z = 4.5


def run(a: float, n: int):
    show("hello")
    show("k")
    show(msg)
    show(2.5)
    show(a * 2.0)
    tell("k", 1.5)
    tell("t", "word")
    print(grown(1.5, n), grown(a, 1))
    typed(0.25)


run(3.0, 2)
show(z)
print(grown(z, 2))
show(7)
