"""Forms users write that the main generator does not: exception classes
derived from each other caught by a base's handler, swaps and multiple
assignment, augmented assignment of fields, properties with a setter and
array elements, loops over arrays with break and continue, chained
comparisons, overridden methods calling super(), floor division, modulo and
shifts of negative values, numbers formatted in f-strings, walrus loops,
nested inline functions reading the enclosing function's locals, the
numeric builtins, inline functions returning from a try, `or`/`and` as
values and `in` tests, default and keyword arguments, enumerate and
reversed, generators and class attributes counted from __init__, and uint32
values at or above 2**31 (in arrays and lists too, and beside negative
values), True and False carried by unpacking, parameters, results and
attributes, shifts by counts known only at run time, shifts and
powers of constants decided while compiling, loop variables stepped after
their loops, asserts over texts, arithmetic over mixed widths and signs,
and globals stepped through `global` statements. Like the mended
forms they draw on a random sequence of their own, so the rest of a seed's
program stays as it was; every value but the uint32, shift and
mixed-width forms' stays well inside int16."""

import random

from form_writer import FormWriter


class UserForms(FormWriter):
    PREFIX = "u"

    def small(self, lo=-30, hi=30):
        return self.rng.randint(lo, hi)

    def define(self, *lines):
        self.lines += ["", ""] + list(lines)

    # --- the forms ------------------------------------------------------------

    def exception_family(self):
        base, sub = self.name("Fault"), self.name("Fault")
        first = self.rng.choice(["Exception", "ValueError"])
        self.define(f"class {base}({first}):", "    pass")
        self.define(f"class {sub}({base}):", "    pass")
        family = [base, sub]
        if self.rng.random() < 0.5:
            deep = self.name("Fault")
            self.define(f"class {deep}({sub}):", "    pass")
            family.append(deep)
        fn = self.name("probe")
        body = [f"def {fn}(n: int16) -> int16:"]
        limits = sorted(self.rng.sample(range(0, 9), len(family)), reverse=True)
        for limit, error in zip(limits, self.rng.sample(family, len(family))):
            body += [f"    if n > {limit}:", f"        raise {error}"]
        body.append(f"    return n * {self.rng.randint(2, 5)}")
        self.define(*body)
        if first == "ValueError":
            family.append("ValueError")
        handlers = self.rng.sample(family, self.rng.randint(1, len(family)))
        if not any(h in (base, "ValueError") for h in handlers):
            handlers.append(base)
        counter = self.name("n")
        self.calls.append(f"for {counter} in range({self.rng.randint(4, 11)}):")
        self.calls.append("    try:")
        self.calls.append(f"        print({fn}({counter}))")
        for h in handlers:
            self.calls += [f"    except {h}:", f'        print("{h}", {counter})']
        if self.rng.random() < 0.4:
            self.calls += ["    else:", f'        print("fine", {counter})']
        if self.rng.random() < 0.4:
            self.calls += ["    finally:", '        print("end")']

    def swaps(self):
        t = self.rng.choice(["int16", "int32"])
        a, b, c = self.name("a"), self.name("b"), self.name("c")
        self.calls += [f"{a}: {t} = {self.small()}", f"{b}: {t} = {self.small()}", f"{c}: {t} = {self.small()}"]
        for _ in range(self.rng.randint(1, 4)):
            form = self.rng.randrange(4)
            if form == 0:
                self.calls.append(f"{a}, {b} = {b}, {a}")
            elif form == 1:
                self.calls.append(f"{a}, {b}, {c} = {c}, {a}, {b}")
            elif form == 2:
                self.calls.append(f"{a}, {b} = {b}, ({a} + {b}) % 97")
            else:
                self.calls.append(f"{a}, {c} = {self.small()}, {b} - {self.small(0, 9)}")
            self.calls.append(f"print({a}, {b}, {c})")

    def augmented_targets(self):
        cls, f, g = self.name("Acc"), self.name("f"), self.name("g")
        t = self.rng.choice(["int16", "int32"])
        ops = [("+=", lambda: self.small()), ("-=", lambda: self.small()), ("*=", lambda: self.rng.randint(-3, 3)),
               ("//=", lambda: self.rng.choice([-3, -2, 2, 3, 7])), ("%=", lambda: self.rng.choice([-7, -3, 3, 5, 9])),
               ("<<=", lambda: self.rng.randint(0, 2)), (">>=", lambda: self.rng.randint(0, 3)),
               ("&=", lambda: self.rng.randint(0, 127)), ("|=", lambda: self.rng.randint(0, 15)),
               ("^=", lambda: self.rng.randint(0, 63))]

        def step(target):
            op, right = self.rng.choice(ops)
            # Kept small first, so no step leaves int16.
            return [f"{target} %= 50", f"{target} {op} {right()}"]

        method = [f"    def {self.name('m')}(self, k: {t}):"] + ["        " + s for s in step(f"self.{f}")]
        method.append(f"        self.{g} += k")
        self.define(f"class {cls}:", f"    def __init__(self, v: {t}):", f"        self.{f}: {t} = v",
                    f"        self.{g}: {t} = {self.small()}", "", *method)
        obj = self.name("o")
        self.calls.append(f"{obj} = {cls}({self.small()})")
        arr = self.name("xs")
        length = self.rng.randint(2, 5)
        self.calls.append(f"{arr}: {t}[{length}] = [{', '.join(str(self.small()) for _ in range(length))}]")
        for _ in range(self.rng.randint(2, 5)):
            r = self.rng.random()
            if r < 0.3:
                self.calls += step(f"{obj}.{f}")
            elif r < 0.5:
                self.calls.append(f"{obj}.{method[0].split()[1].split('(')[0]}({self.small()})")
            elif r < 0.75:
                self.calls += step(f"{arr}[{self.rng.randrange(length)}]")
            else:
                i = self.name("i")
                self.calls.append(f"for {i} in range({length}):")
                self.calls += ["    " + s for s in step(f"{arr}[{i}]")]
        self.calls.append(f"print({obj}.{f}, {obj}.{g}, {', '.join(f'{arr}[{k}]' for k in range(length))})")

    def property_setter(self):
        cls, field, prop = self.name("Gauge"), self.name("f"), self.name("level")
        lo, hi = self.small(-20, 0), self.rng.randint(1, 40)
        self.define(f"class {cls}:", "    def __init__(self):", f"        self.{field}: int16 = 0", "",
                    "    @property", f"    def {prop}(self) -> int16:", f"        return self.{field}", "",
                    f"    @{prop}.setter", f"    def {prop}(self, v: int16):", f"        if v > {hi}:",
                    f"            v = {hi}", f"        elif v < {lo}:", f"            v = {lo}",
                    f"        self.{field} = v")
        obj = self.name("o")
        self.calls.append(f"{obj} = {cls}()")
        for _ in range(self.rng.randint(1, 4)):
            r = self.rng.random()
            if r < 0.4:
                self.calls.append(f"{obj}.{prop} = {self.small(-60, 60)}")
            elif r < 0.8:
                self.calls.append(f"{obj}.{prop} {self.rng.choice(['+=', '-='])} {self.small(0, 30)}")
            else:
                self.calls.append(f"{obj}.{prop} = {obj}.{prop} * 2 - {self.small(0, 9)}")
            self.calls.append(f"print({obj}.{prop}, {obj}.{field})")

    def array_loops(self):
        arr, total, x = self.name("xs"), self.name("s"), self.name("x")
        t = self.rng.choice(["int8", "int16", "uint8"])
        low = 0 if t == "uint8" else -20
        items = [self.rng.randint(low, 20) for _ in range(self.rng.randint(2, 6))]
        self.calls += [f"{arr}: {t}[{len(items)}] = [{', '.join(map(str, items))}]", f"{total}: int16 = 0",
                       f"for {x} in {arr}:"]
        if self.rng.random() < 0.5:
            self.calls += [f"    if {x} == {self.rng.choice(items)}:", "        continue"]
        if self.rng.random() < 0.5:
            self.calls += [f"    if {x} > {self.rng.randint(low, 20)}:", "        break"]
        self.calls += [f"    {total} = {total} * 2 + {x}", f"print({total})"]
        if self.rng.random() < 0.5:
            i = self.name("i")
            step = self.rng.choice([1, 2, -1])
            rng = f"range(len({arr}))" if step == 1 else (f"range(0, len({arr}), 2)" if step == 2
                                                         else f"range(len({arr}) - 1, -1, -1)")
            self.calls += [f"for {i} in {rng}:", f"    print({i}, {arr}[{i}], end=\" \")", "print()"]

    def chained_comparisons(self):
        i = self.name("i")
        lo, hi = sorted([self.small(), self.small()])
        ops = ["<", "<="]
        self.calls.append(f"for {i} in range({self.small(-30, 0)}, {self.small(1, 30)}, {self.rng.randint(1, 4)}):")
        self.calls.append(f"    if {lo} {self.rng.choice(ops)} {i} {self.rng.choice(ops)} {hi}:")
        self.calls.append(f'        print("in", {i})')
        if self.rng.random() < 0.5:
            self.calls.append(f"    elif {i} > {hi} > {lo} or {i} == {lo} == {lo}:")
            self.calls.append(f'        print("high", {i})')
        self.calls += ["    else:", f'        print("out", {i})']

    def super_calls(self):
        base, sub, f = self.name("Shape"), self.name("Shape"), self.name("f")
        k = self.rng.randint(2, 5)
        prop = self.rng.random() < 0.5
        read = "self.doubled" if prop else f"self.{f}"
        self.define(f"class {base}:", f"    def __init__(self, v: int16):", f"        self.{f}: int16 = v", "",
                    *(["    @property", "    def doubled(self) -> int16:", f"        return self.{f} * 2", ""]
                      if prop else []),
                    "    def size(self) -> int16:", f"        return {read} * {k}", "",
                    "    def describe(self) -> int16:", "        return self.size() + 1")
        extra = self.rng.randint(-9, 9)
        init = [f"    def __init__(self, v: int16):", f"        super().__init__(v + {self.small(0, 5)})"] \
            if self.rng.random() < 0.5 else []
        self.define(f"class {sub}({base}):", *init, *([""] if init else []),
                    "    def size(self) -> int16:", f"        return super().size() - {extra}")
        show = self.name("show")
        self.define("@inline", f"def {show}(s: {base}):", '    print("size", s.size(), s.describe())')
        a, b = self.name("o"), self.name("o")
        self.calls += [f"{a} = {base}({self.small()})", f"{b} = {sub}({self.small()})", f"{show}({a})",
                       f"{show}({b})", f"print({b}.size(), {b}.describe(), {b}.{f})"]

    def negative_arithmetic(self):
        t = self.rng.choice(["int16", "int32"])
        x, y = self.name("x"), self.name("y")
        self.calls += [f"{x}: {t} = {self.small(-300, 300)}", f"{y}: {t} = {self.rng.choice([-7, -3, -2, 2, 5, 9])}"]
        parts = [f"{x} // {y}", f"{x} % {y}", f"-{x} // {y}", f"{x} % -{y}", f"{x} >> {self.rng.randint(0, 4)}",
                 f"({x} << {self.rng.randint(0, 3)}) // 8", f"{x} // {self.rng.choice([-4, 4, 3])}",
                 f"{x} % {self.rng.choice([-4, 4, 3])}", f"-({x} % 10)"]
        chosen = self.rng.sample(parts, self.rng.randint(2, 5))
        self.calls.append(f"print({', '.join(chosen)})")
        if self.rng.random() < 0.5:
            q, r = self.name("q"), self.name("r")
            self.calls += [f"{q}, {r} = divmod({x}, {y})", f"print({q}, {r})"]

    def formats(self):
        t = self.rng.choice(["int8", "int16", "uint8", "uint16", "int32"])
        v = self.name("v")
        low = 0 if t.startswith("u") else -120
        self.calls.append(f"{v}: {t} = {self.rng.randint(low, 120)}")
        specs = ["", "d", "5", "05", "x", "X", "04x", "b", "08b", "o", "3", "03d"]
        chosen = self.rng.sample(specs, self.rng.randint(1, 4))
        text = "|".join(f"{{{v}:{s}}}" if s else f"{{{v}}}" for s in chosen)
        self.calls.append(f'print(f"<{text}>")')

    def walrus_loop(self):
        n, acc = self.name("n"), self.name("s")
        step, stop = self.rng.randint(1, 5), self.rng.randint(5, 30)
        self.calls += [f"{n}: int16 = {self.small(-5, 5)}", f"{acc}: int16 = 0",
                       f"while ({n} := {n} + {step}) < {stop}:", f"    {acc} += {n}", f"print({acc}, {n})"]

    def nested_inline(self):
        fn, inner = self.name("outer"), self.name("inner")
        k = self.small(-9, 9)
        self.define(f"def {fn}(n: int16) -> int16:", f"    base: int16 = n * 2 + {k}", "", "    @inline",
                    f"    def {inner}(v: int16) -> int16:", "        return v + base", "",
                    f"    return {inner}(n) - {inner}({self.small(-9, 9)})")
        for _ in range(self.rng.randint(1, 2)):
            self.calls.append(f"print({fn}({self.small()}))")

    def numeric_builtins(self):
        a, b, xs = self.name("a"), self.name("b"), self.name("xs")
        self.calls += [f"{a}: int16 = {self.small(-100, 100)}", f"{b}: int16 = {self.small(-100, 100)}",
                       f"{xs}: int16[3] = [{self.small()}, {self.small()}, {self.small()}]"]
        parts = [f"abs({a})", f"abs({a} - {b})", f"min({a}, {b})", f"max({a}, {b}, {self.small()})",
                 f"min({a}, -{b})", f"sum({xs})", f"max({xs}[0], {xs}[2])", f"len({xs})"]
        self.calls.append(f"print({', '.join(self.rng.sample(parts, self.rng.randint(2, 4)))})")

    def inline_try(self):
        err, check, guard = self.name("Oops"), self.name("check"), self.name("guarded")
        limit = self.rng.randint(0, 9)
        self.define(f"class {err}(Exception):", "    pass")
        self.define(f"def {check}(k: int16) -> int16:", f"    if k > {limit}:", f"        raise {err}",
                    f"    return k * {self.rng.randint(2, 5)}")
        body = ["@inline", f"def {guard}(k: int16) -> int16:", "    try:", f"        return {check}(k)",
                f"    except {err}:", f"        return {self.small()}"]
        if self.rng.random() < 0.6:
            body += ["    finally:", f'        print("{guard}", k)']
        self.define(*body)
        total, k = self.name("s"), self.name("k")
        self.calls += [f"{total}: int16 = 0", f"for {k} in range({self.rng.randint(1, 12)}):",
                       f"    {total} += {guard}({k})"]
        self.calls.append(f"print({total}, {guard}({self.small(0, 12)}))")

    def value_forms(self):
        a, b = self.name("a"), self.name("b")
        self.calls += [f"{a}: int16 = {self.rng.choice([0, 0, self.small()])}",
                       f"{b}: int16 = {self.rng.choice([0, self.small()])}"]
        parts = [f"{a} or {b}", f"{a} and {b}", f"{b} or {self.small()}", f"({a} or {b}) + 1",
                 f"{a} if {a} in ({self.small()}, {self.small()}, 0) else {b}",
                 f"{a} not in ({self.small()}, {b})"]
        chosen = self.rng.sample(parts, self.rng.randint(1, 3))
        for text in chosen:
            # A truth value prints as 1 or 0 in the typed language: steer a
            # branch with it instead.
            if " not in " in text:
                self.calls += [f"if {text}:", '    print("absent")']
            else:
                self.calls.append(f"print({text})")

    def calls_with_defaults(self):
        fn = self.name("mix")
        d1, d2 = self.small(), self.small()
        self.define(f"def {fn}(a: int16, b: int16 = {d1}, c: int16 = {d2}) -> int16:",
                    "    return a * 7 + b * 3 - c")
        forms = [f"{fn}({self.small()})", f"{fn}({self.small()}, {self.small()})",
                 f"{fn}({self.small()}, c={self.small()})", f"{fn}(b={self.small()}, a={self.small()})",
                 f"{fn}({self.small()}, {self.small()}, {self.small()})"]
        self.calls.append(f"print({', '.join(self.rng.sample(forms, self.rng.randint(1, 3)))})")

    def sequence_loops(self):
        arr = self.name("xs")
        items = [self.small() for _ in range(self.rng.randint(2, 5))]
        self.calls.append(f"{arr}: int16[{len(items)}] = [{', '.join(map(str, items))}]")
        i, v = self.name("i"), self.name("v")
        r = self.rng.random()
        if r < 0.4:
            self.calls += [f"for {i}, {v} in enumerate({arr}):", f'    print({i}, {v}, end=";")', "print()"]
        elif r < 0.7:
            self.calls += [f"for {v} in reversed({arr}):", f'    print({v}, end=" ")', "print()"]
        else:
            k = self.rng.randrange(1, len(items) + 1)
            self.calls += [f"print({arr}[-{k}], {arr}[{len(items) - k}])"]

    def generator_loop(self):
        gen = self.name("count")
        step = self.rng.randint(1, 4)
        self.define(f"def {gen}(n: uint8):", "    i: uint8 = 0", "    while i < n:",
                    f"        yield i * {step}", "        i += 1")
        x = self.name("x")
        self.calls += [f"for {x} in {gen}({self.rng.randint(0, 6)}):", f'    print({x}, end=" ")', "print()"]

    def class_counter(self):
        cls = self.name("Reg")
        self.define(f"class {cls}:", "    made = 0", "", "    def __init__(self, v: int16):",
                    f"        self.v: int16 = v", f"        {cls}.made += 1")
        objs = [self.name("o") for _ in range(self.rng.randint(1, 3))]
        self.calls += [f"{o} = {cls}({self.small()})" for o in objs]
        self.calls.append(f"print({cls}.made, {objs[-1]}.v)")

    def wide_unsigned(self, rng):
        """uint32 values at or above 2**31, which the IR's signed operators
        would read as negative, through comparisons, //, % and >>."""
        fn = self.name("wide")
        a = rng.choice([2147483648, 3000000000, 4294967295, rng.randint(2**31, 2**32 - 1), rng.randint(0, 2**31 - 1)])
        b = rng.choice([1, 7, 10, 255, 65535, 2147483647, 2147483649, 4000000000, rng.randint(1, 2**32 - 1)])
        self.define(f"def {fn}(a: uint32, b: uint32, k: uint8):",
                    "    print(a > b, a <= b, max(a, b), min(a, b))",
                    "    print(a // b, a % b, a >> k, a // 10, a % 1000, a >> 31)",
                    "    c = a",
                    f"    c //= {rng.choice([2, 3, 10, 1000])}",
                    "    c %= b",
                    "    print(c)")
        self.calls.append(f"{fn}({a}, {b}, {rng.randint(0, 31)})")

    def wide_constants(self, rng):
        """Compile-time uint32 values at or above 2**31 (a module constant, a
        literal and the local given it) and a signed value compared with a
        uint32, whose 32-bit patterns overlap."""
        fn = self.name("mixed")
        const = self.name("W").upper()
        self.define(f"{const}: uint32 = {rng.choice([2147483648, 4294967295, rng.randint(2**31, 2**32 - 1)])}")
        big = rng.choice([2147483648, 3000000000, 4294967295, rng.randint(2**31, 2**32 - 1)])
        d = rng.choice([1, 3, 7, 10, 1000, 65535])
        self.define(f"def {fn}(s: int16, u: uint32):",
                    "    print(s < u, u > s, s == u, s >= u, s != u)",
                    f"    print({const}, {const} > u, {const} // {d}, {const} % {d}, {const} >> {rng.randint(0, 31)})",
                    f"    big = {big}",
                    f"    print(big, big > u, big // {d}, u < big, s < big, big >= {const})",
                    "    if s < u:",
                    '        print("below")')
        s = rng.choice([-1, -5, rng.randint(-32768, -1), 0, rng.randint(0, 32767)])
        u = rng.choice([0, 5, 2147483648, 4294967295, rng.randint(0, 2**32 - 1)])
        self.calls.append(f"{fn}({s}, {u})")

    def wide_elements(self, rng):
        """uint32 arrays and lists holding values at or above 2**31 (literals,
        a comprehension), min and max of a uint32 and a signed value, the
        int32 bounds and a uint32 negated through int32."""
        fn = self.name("elems")
        big = [rng.choice([2147483648, 3000000000, 4294967295, rng.randint(2**31, 2**32 - 1)]) for _ in range(3)]
        self.define(f"def {fn}(u: uint32, s: int16):",
                    f"    xs: uint32[3] = [{big[0]}, {big[1]}, u]",
                    f"    ys: list[uint32] = [{big[2]}, u]",
                    f"    zs: uint32[3] = [k * {rng.randint(1, 2**31 - 1)} for k in range(3)]",
                    "    print(xs[0], xs[1] > xs[2], ys[0] // 3, zs[2], min(u, s), max(s, u), min(xs[0], -1))",
                    f"    print(max(ys[1], {rng.randint(-40000, -1)}), -2147483648 // -1, -int32(u >> 1))")
        u = rng.choice([0, 5, 2147483648, 4294967295, rng.randint(0, 2**32 - 1)])
        s = rng.choice([-1, -7, rng.randint(-32768, -1), 0, rng.randint(1, 32767)])
        self.calls.append(f"{fn}({u}, {s})")

    def carried_bools(self, rng):
        """True and False unpacked into names, passed to bool parameters,
        returned from a `-> bool` function, kept in an attribute given a bool
        parameter, and counted as 1 and 0 in arithmetic."""
        cls, fn, obj = self.name("Lamp"), self.name("both"), self.name("lamp")
        on, n = self.name("on"), self.name("n")
        self.define(f"class {cls}:", "    def __init__(self, on: bool, n: int16):",
                    f"        self.{on} = on", f"        self.{n} = n + on")
        self.define(f"def {fn}(flag: bool, k: int16) -> bool:",
                    f"    a, b = flag, k > {rng.randint(-5, 5)}",
                    "    print(a, b, k + flag, flag * 3)",
                    "    return a and b")
        self.calls.append(f"{obj} = {cls}({rng.randint(-9, 9)} > {rng.randint(-9, 9)}, {rng.randint(-20, 20)})")
        self.calls.append(f"print({obj}.{on}, {obj}.{n}, {fn}({obj}.{on}, {rng.randint(-9, 9)}), "
                          f"{fn}(not {obj}.{on}, {rng.randint(-9, 9)}))")

    SHIFT_TYPES = {"uint8": (0, 255), "int8": (-128, 127), "uint16": (0, 65535), "int16": (-32768, 32767),
                   "uint32": (0, 2**32 - 1), "int32": (-2**31, 2**31 - 1)}

    def run_time_shifts(self, rng):
        """Shifts by counts the program computes, as users write them: bits
        counted by `(v >> i) & 1` in a loop that may pass bit 31, a mask
        `1 << n`, a count masked into 0..7, `>>=` and `<<=` on a local, a
        field and an element, counts of 32 and more, and a negative count
        caught as ValueError. A value shifted left is cast back to its type,
        as the program's typed value wraps where Python's grows."""
        t = rng.choice(list(self.SHIFT_TYPES))
        count_type = rng.choice(["uint8", "int8", "uint16", "int16", "int32"])
        lo, hi = self.SHIFT_TYPES[t]
        fn, bits, cls = self.name("shifted"), self.name("bits"), self.name("Reg")
        self.define(f"class {cls}:", f"    def __init__(self, v: {t}):", f"        self.v: {t} = v")
        self.define(f"def {bits}(v: {t}, width: uint8) -> uint8:",
                    "    c: uint8 = 0",
                    "    i: uint8 = 0",
                    "    while i < width:",
                    "        if (v >> i) & 1:",
                    "            c += 1",
                    "        i += 1",
                    "    return c")
        mask = rng.choice([7, 15, 31])
        self.define(f"def {fn}(v: {t}, n: {count_type}):",
                    f"    print(v >> n, {t}(v << n), uint32(1 << n), v >> (n & {mask}), {t}(v << (n % 8)))",
                    f"    a: {t} = v",
                    "    a >>= n",
                    f"    b: {t} = v",
                    "    b <<= n",
                    f"    r = {cls}(v)",
                    "    r.v >>= n",
                    f"    cells: {t}[2] = [v, a]",
                    "    cells[1] <<= n",
                    f"    print(a, {t}(b), r.v, {t}(cells[1]))")
        v = rng.choice([lo, hi, 0, 1, -1 if lo < 0 else 5, rng.randint(lo, hi)])
        self.calls.append(f"print({bits}({v}, {rng.choice([8, 16, 32, 33, 40])}))")
        clo, chi = self.SHIFT_TYPES[count_type]
        counts = [k for k in (0, 1, 5, 7, 8, 15, 16, 31, 32, 33, 40, 64, 100, 255, -1, -3, -128) if clo <= k <= chi]
        for k in rng.sample(counts, rng.randint(2, 5)):
            self.calls += ["try:", f"    {fn}({v}, {k})", "except ValueError:", f'    print("ValueError", {k})']

    def constant_shifts(self, rng):
        """Shifts and powers decided while compiling, as Python's exact
        integers: constants shifted by up to 31 places, powers and pow() up
        to 2**32 - 1 printed, asserts of such values and of right shifts by
        32 places and more, a comprehension's filter over shifted loop
        values, and counts kept in locals given a mask or a remainder
        (`k = n & 7`) before a run-time shift."""
        fn = self.name("folded")
        values = []
        for _ in range(rng.randint(2, 4)):
            form = rng.choice(["lshift", "rshift", "pow", "powcall"])
            if form == "lshift":
                s = rng.randint(0, 31)
                text = f"({rng.randint(0, (2**32 - 1) >> s)} << {s})"
            elif form == "rshift":
                a = rng.choice([rng.randint(0, 2**32 - 1), -rng.randint(1, 2**31)])
                text = f"({a} >> {rng.randint(0, 31)})"
            else:
                b, e = rng.choice([-3, -2, 2, 3, 5, 7, 10, 16, 255, 65535]), rng.randint(0, 32)
                while not -2**31 <= b ** e < 2**32:
                    e -= 1
                text = f"(({b}) ** {e})" if form == "pow" else f"pow({b}, {e})"
            values.append(text)
        asserted = rng.choice(values)
        far = rng.choice([rng.randint(0, 2**32 - 1), -rng.randint(1, 2**31)])
        far_count = rng.choice([32, 33, 40, 63, 64, 100])
        t = rng.choice(["uint8", "int16", "uint32", "int32"])
        count = rng.choice(["uint8", "int16", "int32"])
        mask, m = rng.choice([7, 15, 31]), rng.choice([8, 16, 32])
        shift = rng.randint(26, 31)
        top = rng.choice([2**29, 2**30, 2**31])
        loop = rng.randint(1, (2**32 - 1 >> shift) + 1)
        kept = [x for x in range(loop) if (x << shift) >= top or x == 0]
        # An assert decided wrongly refuses the whole program: only some
        # seeds hold one, so that the others show the printed values.
        asserts = [f"    assert {asserted} == {eval(asserted)}",
                   f"    assert ({far} >> {far_count}) == {far >> far_count}"] if rng.random() < 0.4 else []
        self.define(f"def {fn}(v: {t}, n: {count}):",
                    f"    print({', '.join(values)})",
                    *asserts,
                    f"    zs: uint8[{len(kept)}] = [x for x in range({loop}) if (x << {shift}) >= {top} or x == 0]",
                    f"    print(zs[0], zs[{len(kept) - 1}])",
                    f"    k = n & {mask}",
                    f"    print(v >> k, {t}(v << k), uint32(1 << k))",
                    f"    j = n % {m}",
                    f"    print(v >> j, {t}(v << j))")
        lo, hi = self.SHIFT_TYPES[t]
        v = rng.choice([lo, hi, 0, 1, rng.randint(lo, hi)])
        clo, chi = self.SHIFT_TYPES[count]
        for k in rng.sample([k for k in (0, 3, 7, 8, 31, 32, 33, 100, 255, -1, -8) if clo <= k <= chi], 2):
            self.calls += ["try:", f"    {fn}({v}, {k})", "except ValueError:", f'    print("ValueError", {k})']

    def loop_names_after(self, rng):
        """A loop's variable read, stored and stepped after the loop and
        stepped in it: the name holds what Python gives it, not what the
        range's type would cut it to."""
        fn, i = self.name("after"), self.name("i")
        count = rng.randint(1, 12)
        later = rng.choice([f"{i} = {i} - {rng.randint(1, 40)}", f"{i} -= {rng.randint(20, 300)}",
                            f"{i} += {rng.randint(250, 400)}", f"{i} *= {rng.randint(-30, 30)}",
                            f"{i} = {i} * 3 - {rng.randint(1, 90)}"])
        inside = rng.choice(["pass", f"{i} *= 40", f"{i} -= 20", f"{i} += 250"])
        self.define(f"def {fn}(n: int16) -> int32:",
                    f"    for {i} in range({count}):",
                    f"        if {i} == n:",
                    "            break",
                    f"        {inside}",
                    f"    {later}",
                    f"    return {i}")
        self.calls.append(f"print({fn}({rng.randint(-1, count + 1)}), {fn}({rng.randint(0, count)}))")

    def text_asserts(self, rng):
        """Asserts over texts: ordered, compared and tested for membership by
        their characters; each written so that it holds in Python."""
        words = ["", "a", "b", "ab", "abc", "b", "ba", "Z", "zz", "hello", "help", "e", "ell"]
        name = self.name("T")
        first = rng.choice(words[1:])
        self.define(f'{name.upper()} = "{first}"')
        conditions = []
        for _ in range(rng.randint(1, 4)):
            a, b = rng.choice(words + [name.upper()]), rng.choice(words)
            op = rng.choice(["<", "<=", ">", ">=", "==", "!=", "in", "not in"])
            left = a if a == name.upper() else f'"{a}"'
            value = first if a == name.upper() else a
            holds = eval(f"{value!r} {op} {b!r}")
            text = f'{left} {op} "{b}"'
            conditions.append(text if holds else f"not ({text})")
        self.calls.append(f"assert {' and '.join(conditions)}")
        self.calls.append(f"print(len({name.upper()}))")

    def mixed_widths(self, rng):
        """Arithmetic over names of different widths and signs, its result
        unannotated, annotated int32, and compared across signs."""
        fn = self.name("mix")
        kinds = {"uint8": (0, 255), "int8": (-128, 127), "uint16": (0, 65535), "int16": (-32768, 32767)}
        a, b, c = (rng.choice(list(kinds)) for _ in range(3))
        narrow = rng.choice(["uint8", "int8"])
        expr = rng.choice(["a * d - c", "a + b + c", "b - a - c", "(a - b) // (d | 1)", "(c - a) % (d | 1)",
                           "a * d + b", "-a - b"])
        self.define(f"def {fn}(a: {a}, b: {b}, c: {c}, d: {narrow}):",
                    f"    r = {expr}",
                    f"    s: int32 = {expr}",
                    "    if a < b:",
                    "        r += 1",
                    "    print(r, s, a > c, b <= d)")
        args = [rng.choice([lo, hi, 0, rng.randint(lo, hi)]) for lo, hi in (kinds[a], kinds[b], kinds[c], kinds[narrow])]
        self.calls.append(f"{fn}({', '.join(map(str, args))})")

    def global_steps(self, rng):
        """Module names stepped by functions that declare them global, at
        widths of their own."""
        fn = self.name("bump")
        g, h = self.name("g"), self.name("h")
        t = rng.choice(["int16", "int32"])
        self.define(f"{g}: {t} = {self.small()}", f"{h} = {self.small(0, 20)}",
                    f"def {fn}(k: int16):", f"    global {g}, {h}",
                    f"    {g} -= k * {rng.randint(1, 9)}", f"    {g} //= {rng.choice([-3, 2, 5])}",
                    f"    {h} = ({h} + k) % {rng.randint(5, 90)}")
        for _ in range(rng.randint(1, 4)):
            self.calls.append(f"{fn}({self.small(-20, 20)})")
        self.calls.append(f"print({g}, {h})")

    def write(self):
        """The definitions and the name of the function that runs them, or
        None when the seed draws no form or writes them at top level."""
        for form in (self.exception_family, self.swaps, self.augmented_targets, self.property_setter,
                     self.array_loops, self.chained_comparisons, self.super_calls, self.negative_arithmetic,
                     self.formats, self.walrus_loop, self.nested_inline, self.numeric_builtins,
                     self.inline_try, self.value_forms, self.calls_with_defaults, self.sequence_loops,
                     self.generator_loop, self.class_counter):
            if self.rng.random() < 0.3:
                form()
        if not self.calls:
            return [], None
        # Written at top level, where names are the module's: they run
        # before main.
        top = self.rng.random() < 0.3
        run = None if top else self.name("run")
        # The uint32 form draws last, from a sequence of its own: the forms
        # above stay as each seed gave them.
        wide = random.Random(self.rng.random())
        if wide.random() < 0.3:
            self.wide_unsigned(wide)
        # Later forms draw from sequences of their own too, taken after the
        # uint32 form's draws.
        constants = random.Random(wide.random())
        if constants.random() < 0.2:
            self.wide_constants(constants)
        elements = random.Random(constants.random())
        if elements.random() < 0.2:
            self.wide_elements(elements)
        carried = random.Random(elements.random())
        if carried.random() < 0.2:
            self.carried_bools(carried)
        shifts = random.Random(carried.random())
        if shifts.random() < 0.3:
            self.run_time_shifts(shifts)
        folded = random.Random(shifts.random())
        if folded.random() < 0.3:
            self.constant_shifts(folded)
        # Each of these draws from a sequence of its own, after the forms above.
        later = random.Random(folded.random())
        for form in (self.loop_names_after, self.text_asserts, self.mixed_widths, self.global_steps):
            own = random.Random(later.random())
            if own.random() < 0.3:
                form(own)
        if top:
            return self.lines + [""] + self.calls, None
        return self.lines + ["", "", f"def {run}():"] + ["    " + c for c in self.calls], run
