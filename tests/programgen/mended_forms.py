"""Forms the generator adds beside its program, each one a form that once
computed something other than CPython: a field given a number and then a
value past a byte (from another method, from outside the class, from a
subclass's method), an inline function without types given texts and
floats, a const[str] parameter printed in an f-string, an error raised
in a function called through a Callable, a parameter without a type
stepped in its body past what its arguments hold, a method's parameter
without a type given values past a byte, and an inline function's
parameters given floats by keyword. They draw on a random sequence of
their own, so the rest of a seed's program stays as it was."""

from form_writer import FormWriter


class MendedForms(FormWriter):
    PREFIX = "z"

    def quarter(self):
        return str(self.rng.randint(-40, 40) / 4)

    def counter_class(self):
        cls, field = self.name("Tally"), self.name("f")
        start = self.rng.randint(0, 9)
        big = self.rng.randint(200, 70000)
        self.lines += ["", "", f"class {cls}:", "    def __init__(self):", f"        self.{field} = {start}",
                       "", "    def get(self):", f"        return {big}",
                       "", "    def load(self):", f"        self.{field} = self.get()"]
        sub = None
        if self.rng.random() < 0.5:
            sub = self.name("Sub")
            self.lines += ["", "", f"class {sub}({cls}):", "    def step(self, a: int):",
                           f"        self.{field} += a"]
        obj = self.name("o")
        self.calls += [f"{obj} = {cls}()", f"{obj}.{field} += {self.rng.randint(100, 400)}",
                       f"print({obj}.{field})"]
        if self.rng.random() < 0.5:
            self.calls += [f"{obj}.{field} -= {self.rng.randint(300, 900)}", f"print({obj}.{field})"]
        self.calls += [f"{obj}.load()", f"print({obj}.{field})"]
        if sub:
            other = self.name("o")
            self.calls += [f"{other} = {sub}()", f"{other}.step({self.rng.randint(250, 3000)})",
                           f"print({other}.{field})"]

    def inline_texts(self):
        fn = self.name("show")
        if self.rng.random() < 0.5:
            self.lines += ["", "", "@inline", f"def {fn}(x):", f'    print("{fn}", x)']
        else:
            self.lines += ["", "", "@inline", f"def {fn}(label, x):", '    print(f"{label}={x}")']
        two = "label" in self.lines[-2]
        for _ in range(self.rng.randint(1, 3)):
            value = self.rng.choice([f'"{self.rng.choice(["word", "ab", "c", "hello"])}"', self.quarter(),
                                     str(self.rng.randint(0, 99))])
            label = f'"{self.rng.choice(["k", "n", "val"])}", ' if two else ""
            self.calls.append(f"{fn}({label}{value})")

    def text_parameter(self):
        fn = self.name("tell")
        self.lines += ["", "", f"def {fn}(s: const[str], n: int):", '    print(f"<{s}> {n}")']
        if self.rng.random() < 0.5:
            self.lines.append("    print(s, n)")
        for _ in range(self.rng.randint(1, 2)):
            self.calls.append(f'{fn}("{self.rng.choice(["abc", "xy", "on"])}", {self.rng.randint(-50, 500)})')

    def raising_callable(self):
        risky, apply = self.name("risky"), self.name("apply")
        limit = self.rng.randint(0, 20)
        self.lines += ["", "", f"def {risky}(n: int) -> int:", f"    if n > {limit}:",
                       '        raise ValueError("big")', "    return n + 1",
                       "", "", f"def {apply}(fn: Callable, v: int) -> int:", "    return fn(v)"]
        for _ in range(self.rng.randint(1, 2)):
            v = self.rng.randint(0, 40)
            self.calls += ["try:", f"    print({apply}({risky}, {v}))", "except ValueError:",
                           '    print("caught")']

    def stepped_parameter(self):
        fn = self.name("step")
        # At most four steps from a byte: within int32, as the rest of the
        # program's values are.
        k, m = self.rng.randint(1, 300), self.rng.randint(2, 9)
        step = self.rng.choice([f"x = x + {k}", f"x += {k}", "x = x * 2", f"x *= {m}", "x <<= 1",
                                f"x -= {k}", f"x = 3 * x - {k}"])
        self.lines += ["", "", f"def {fn}(x):"]
        if self.rng.random() < 0.5:
            self.lines += [f"    for _ in range({self.rng.randint(0, 4)}):", f"        {step}"]
        else:
            self.lines.append(f"    {step}")
        how = self.rng.choice(["return", "print", "store"])
        if how == "return":
            self.lines.append("    return x")
        elif how == "print":
            self.lines.append(f'    print("{fn}", x)')
        else:
            self.lines.insert(self.lines.index(f"def {fn}(x):") + 1, f"    global {fn}_kept")
            self.lines += [f"    {fn}_kept = x"]
            self.lines.insert(0, f"{fn}_kept: int32 = 0")
        for _ in range(self.rng.randint(1, 2)):
            call = f"{fn}({self.rng.choice([0, 1, 100, 200, 255])})"
            self.calls.append(f"print({call})" if how == "return" else call)
        if how == "store":
            self.calls.append(f"print({fn}_kept)")

    def method_parameter(self):
        cls, fn = self.name("Meter"), self.name("take")
        k = self.rng.randint(1, 300)
        self.lines += ["", "", f"class {cls}:", "    def __init__(self):", "        self.n = 0", "",
                       f"    def {fn}(self, x):"]
        how = self.rng.choice(["step", "store", "print", "return"])
        if how == "step":
            self.lines += [f"        {self.rng.choice([f'x += {k}', 'x = x * 2', f'x -= {k}'])}", "        return x"]
        elif how == "store":
            self.lines += ["        self.n = x"]
        elif how == "print":
            self.lines += [f'        print("{fn}", x, x + {k})']
        else:
            self.lines += ["        return x"]
        obj = self.name("m")
        self.calls.append(f"{obj} = {cls}()")
        for _ in range(self.rng.randint(1, 3)):
            value = self.rng.choice([0, 7, 255, 256, 1000, -5, 70000])
            call = f"{obj}.{fn}({self.rng.choice(['', 'x='])}{value})"
            self.calls.append(f"print({call})" if how in ("step", "return") else call)
        if how == "store":
            self.calls.append(f"print({obj}.n)")

    def inline_keywords(self):
        fn = self.name("scale")
        self.lines += ["", "", "@inline", f"def {fn}(x, by={self.quarter()}):", "    print(x * 2 + by)"]
        for _ in range(self.rng.randint(1, 3)):
            x = self.rng.choice([self.quarter(), str(self.rng.randint(-9, 99))])
            by = self.rng.choice(["", f", by={self.quarter()}", f", by={self.rng.randint(0, 9)}"])
            self.calls.append(f"{fn}(x={x}{by})" if self.rng.random() < 0.7 else f"{fn}({x}{by})")

    def write(self):
        """The definitions and the name of the function that runs them, or
        None when the seed draws no form."""
        for form in (self.counter_class, self.inline_texts, self.text_parameter, self.raising_callable,
                     self.stepped_parameter, self.method_parameter, self.inline_keywords):
            if self.rng.random() < 0.4:
                form()
        if not self.calls:
            return [], None
        run = self.name("run")
        return self.lines + ["", "", f"def {run}():"] + ["    " + c for c in self.calls], run
