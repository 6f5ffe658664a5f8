x = a + b * c - d / e // f % g
x = a - b - c
x = a ** b ** c
x = -a ** 2
x = 2 ** -1
x = -a * -b
x = ~a ** ~b
x = a << b + c >> d
x = a | b ^ c & d
x = a & b | c & d ^ e
x = a or b and c or d
x = a and b and c
x = not a or not b and c
x = not a == b
x = not not a
x = (a + b) * (c - d)
x = a * (b + c) ** 2
x = -(-a)
x = a % b ** c
x = a < b
x = a < b <= c
x = a < b < c < d
x = a == b != c
x = x not in y
x = x is not None
x = a is b is c
x = a in b in c
x = 1 < x < 10 and y
x = a > b == c >= d
x = a if c else b
x = a if c else b if d else e
x = (a if c else b) if d else e
x = a if (b if c else d) else e
x = a or b if c and d else e
x = lambda: a if b else c
x = 0
x = 1_000
x = 0X1f + 0b1010 + 0o17
x = 2147483647
x = 4294967295
x = 2147483648
x = 3.25
x = 1_0.5
x = 0.1
x = 1.0
x = 100.0 / 3.0
x = True and False or None
x = "a\tb\n"
x = 'q"uote'
x = b"AB"
x = b""
x = "\x41"
x = ""
x = f"a{x}b"
x = f"{x:02x}"
x = f"{d[1:2]}"
x = f"{a + b * c:>8}"
x = f"t\n\t{x}"
x = f""
x = f"{f(a, k=1)}{b.c}"
f()
f(a, b)
f(a, b, key=1, c=d)
f(x == 1)
f(a,)
g(k=lambda x: x, r=True)
sorted(a, key=lambda x: x, reverse=True)
x = a.b.c(d)[e](f).g
x = a[1]
x = a[:]
x = a[::2]
x = a[1:]
x = a[:n]
x = a[1:2:3]
x = a[i + 1:j - 1]
x = a[b[c[d]]]
x = f(a)(b)(c)
x = (n := 10)
if_ = f((y := g(x)), y)
x = [y := 5, y ** 2]
x = ()
x = (1,)
x = (1, 2, 3,)
x = []
x = [1, 2, 3]
x = {}
x = {1}
x = {1, 2,}
x = {1: 2,}
x = {1: 2, 1: 3}
x = {"a": [1, 2], "b": (3,)}
x = [[1, 2], [3, 4]]
x = [x for x in a]
x = [x * 2 for x in range(10) if x % 2]
x = [x + y for x in a for y in b]
x = [x for x in a for y in b if x]
x = [(x, y) for x in a if x > 0]
x = [x for x in a or b]
x = lambda: 0
x = lambda a, b: a + b
x = {A: lambda x: x, B: lambda y: y}
x = [lambda: 1, lambda: 2]
x = lambda a: lambda b: a + b
f(lambda x: y, z)
x += 1
x.y[0] <<= 2
a = b = 0
a = b = c = f()
a = b.c = 0
a, b = t
a, *rest = t
a, b = 1, 2
a, b = (1, 2)
x = 1; y = 2
f(x); g(y)
