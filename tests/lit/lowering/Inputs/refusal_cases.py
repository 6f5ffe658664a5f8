"""Refusals of for loops, declarations and typed lists: (name, source,
extra arguments, first line of standard error)."""

MAIN = "def main():\n"

CASES = [
    ("zero-step", MAIN + "    for i in range(0, 5, 0):\n        pass\n", [],
     "main.py:2:1: error: CompileError: for-in range() step cannot be zero."),
    ("float-bound", MAIN + "    for i in range(2.5):\n        pass\n", [],
     "main.py:2:1: error: CompileError: for-in range() arguments must be integers"),
    ("slice-step",
     "buf: uint8[8] = [1, 2, 3, 4, 5, 6, 7, 8]\n\ndef f(i: uint8):\n    for v in buf[i:6:2]:\n        pass\n\n"
     + MAIN + "    f(1)\n", [],
     "main.py:4:1: error: CompileError: for-in over a slice with runtime bounds does not take a step; "
     "iterate range() with the stride explicitly"),
    ("not-iterable", MAIN + "    n = 5\n    for v in n:\n        pass\n", [],
     "main.py:3:1: error: CompileError: for-in loop iterable must be a compile-time string constant, a constant "
     "list literal [v0, v1, ...], range(N), enumerate(list/range), zip(a, b), reversed(iterable), or a "
     "fixed-array slice arr[lo:hi]. Use 'const[str]' type annotation for string parameters."),
    ("none-into-int", MAIN + "    x: uint8 = None\n", [],
     "main.py:2:1: error: TypeError: None is not a value of type uint8; None is only valid for comparisons "
     "(is/== None) and optional reference parameters"),
    ("none-into-float", MAIN + "    pass\n    x: float = None\n", [],
     "main.py:3:1: error: TypeError: None is not a value of type float; None is only valid for comparisons "
     "(is/== None) and optional reference parameters"),
    ("float-literal", MAIN + "    x: uint8 = 2.5\n", [],
     "main.py:2:1: error: TypeError: cannot assign a float literal to integer variable 'x' of type uint8; "
     "use uint8(...) to truncate"),
    ("float-value", MAIN + "    pass\n    x: int16 = 2.5 * 2\n", [],
     "main.py:3:1: error: TypeError: cannot assign a float value to integer variable 'x' of type int16; "
     "use int16(...) to truncate"),
    ("input-arguments", MAIN + "    p = 3\n    line: bytearray = input(p)\n", [],
     "main.py:3:1: error: CompileError: input(): arguments must be compile-time string literal (prompt) "
     "and/or integer (maxlen)"),
    ("buffer-without-size", MAIN + "    buf: bytearray = b\"ab\"\n", [],
     "main.py:2:1: error: CompileError: bytearray: could not determine buffer size from initializer."),
    ("buffer-no-init", MAIN + "    buf: bytearray\n", [],
     "main.py:2:1: error: CompileError: bytearray: could not determine buffer size from initializer."),
    ("buffer-too-large", MAIN + "    buf: bytearray = bytearray(100000000)\n", [],
     "main.py:2:1: error: CompileError: bytearray: buffer size 100000000 exceeds the limit of 65536 bytes"),
    ("input-too-large", MAIN + "    line: bytearray = input(maxlen=70000)\n", [],
     "main.py:2:1: error: CompileError: bytearray: buffer size 70000 exceeds the limit of 65536 bytes"),
    ("buffer-byte-range", MAIN + "    buf: bytearray = bytearray([300, 1])\n", [],
     "main.py:2:1: error: ValueError: bytearray 'buf': the value 300 at index 0 is out of range for uint8 "
     "(valid range 0..255)"),
    ("list-capacity", MAIN + "    xs: list[uint8] = list(300)\n", [],
     "main.py:2:1: error: CompileError: list capacity 300 is out of range: a typed list holds at most 255 "
     "elements"),
    ("list-literal", MAIN + "    xs: list[uint8] = [" + ", ".join(["1"] * 256) + "]\n", [],
     "main.py:2:1: error: CompileError: list literal has 256 elements: a typed list holds at most 255 "
     "elements"),
    ("list-method", MAIN + "    xs: list[uint8] = [1]\n    xs.insert(0, 2)\n", [],
     "main.py:3:1: error: CompileError: typed lists have the methods append(x) and pop(); write 'insert' "
     "with them, indexing and a loop"),
    ("list-print", "xs: list[uint8] = [1, 2]\nprint(xs)\n", [],
     "main.py:2:1: error: CompileError: a typed list cannot be printed whole; print its elements, as in "
     "print(xs[0], xs[1])"),
]
