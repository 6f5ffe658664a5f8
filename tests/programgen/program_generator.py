#!/usr/bin/env python3
"""The random program generator: from a seed, one valid program of the typed
subset, 20 to 80 lines, that CPython runs quickly and deterministically.

    python3 tests/programgen/program_generator.py SEED     # writes it to stdout

A program has module constants, globals and byte buffers, exception
classes, classes with fields, methods, a property, operator methods and one
subclass, functions (typed and untyped parameters and returns, some inline)
calling each other, and the code that runs them: a main function or
top-level statements. Beside them, from a random sequence of their own
(mended_forms.py), come forms that once computed wrong values, run first
in main, and from another (user_forms.py) forms users write that the rest
does not (derived exceptions, swaps, properties with setters, super() calls,
walrus loops, ...), in a function run from main or at top level; the 20 to
80 lines count the program without them. Every value printed is an integer or a text, but
for untyped parameters given only floats (quarters, exact in any float). The
typed language defines three differences from CPython, which the generator
avoids:
- a value wraps at its declared width: every value is kept inside its type
  (value_range.py);
- print of a non-literal truth value writes 1 or 0: no truth value is
  printed, comparisons only steer branches and loops, but for a parameter
  given only True or False (literals, comparisons, or names given only
  those), which is a bool;
- hex() of a negative value is its 32-bit two's complement: hex() is not
  written (f-strings format with :x, which the compiler formats as CPython).
"""
import random
import sys

from body_writer import TYPES, BodyWriter
from mended_forms import MendedForms
from user_forms import UserForms
from program_model import FLAG, REAL, ArrayInfo, ClassInfo, FunctionInfo, Scope, Value
from value_range import ValueRange

HEADER = [
    "from tevko.types import *",
    "import drivers.uart",
]
# The cost (statements run) a program may reach, so it ends in well under a
# second in CPython and well inside the interpreter's step limit.
MAX_COST = 4000


class ProgramGenerator:
    def __init__(self, rng):
        self.rng = rng
        self.names = 0
        self.globals_scope = Scope()
        self.functions = []
        self.classes = []
        self.exceptions = []
        self.lines = list(HEADER)
        # Module names given only a truth value, or only a float.
        self.flag_names = []
        self.real_names = []

    def new_name(self, prefix):
        self.names += 1
        return f"{prefix}{self.names}"

    def blank(self):
        if self.lines and self.lines[-1] != "":
            self.lines.append("")

    # --- module level ---------------------------------------------------------

    def module_values(self):
        self.blank()
        for _ in range(self.rng.randint(1, 4)):
            t = self.rng.choice(TYPES)
            r = self.rng.random()
            name = self.new_name("g")
            home = ValueRange.home(t)
            v = self.rng.randint(max(home.lo, -1000), min(home.hi, 1000))
            if r < 0.2:
                self.lines.append(f"{name.upper()}: const[{t}] = {v}")
                self.globals_scope.values.append(Value(name.upper(), t, ValueRange(v, v), writable=False))
            elif r < 0.35:
                # Unannotated: the compiler gives it the smallest type that
                # holds its constants; uint8 for a value 0..100 whatever t was.
                v = self.rng.randint(0, 100)
                self.lines.append(f"{name} = {v}")
                self.globals_scope.values.append(Value(name, "uint8", ValueRange.home("uint8"), needs_global=True))
            elif r < 0.42:
                # A byte buffer: zeroed, then filled by the module's own code.
                length = self.rng.randint(2, 6)
                self.lines.append(f"{name} = bytearray({length})")
                for i in sorted(self.rng.sample(range(length), self.rng.randint(0, length))):
                    self.lines.append(f"{name}[{i}] = {self.rng.randint(0, 255)}")
                self.globals_scope.arrays.append(ArrayInfo(name, "uint8", length, needs_global=True,
                                                           elem_range=ValueRange(0, 255)))
                if self.rng.random() < 0.5:
                    # Unannotated, first given a constant, then arithmetic of
                    # elements: the whole result, as in Python.
                    total = self.new_name("g")
                    i, j = self.rng.randrange(length), self.rng.randrange(length)
                    if self.rng.random() < 0.5:
                        text, span = f"{name}[{i}] + {name}[{j}]", ValueRange(0, 510)
                    else:
                        text, span = f"{name}[{i}] * 3 - {name}[{j}]", ValueRange(-255, 765)
                    self.lines += [f"{total} = 0", f"{total} = {text}"]
                    self.globals_scope.values.append(Value(total, "int32", span, writable=False, needs_global=True))
            elif r < 0.5:
                length = self.rng.randint(2, 5)
                items = ", ".join(str(self.rng.randint(max(home.lo, -50), min(home.hi, 50))) for _ in range(length))
                self.lines.append(f"{name}: {t}[{length}] = [{items}]")
                self.globals_scope.arrays.append(ArrayInfo(name, t, length, needs_global=True))
            else:
                self.lines.append(f"{name}: {t} = {v}")
                self.globals_scope.values.append(Value(name, t, home, needs_global=True))

    def module_flags_and_reals(self):
        if self.rng.random() < 0.3:
            name = self.new_name("b")
            self.lines.append(f"{name} = {self.rng.choice(['True', 'False'])}")
            self.flag_names.append(name)
        if self.rng.random() < 0.3:
            # Annotated: a module float without one is read as a byte in
            # functions when the program has a main function.
            name = self.new_name("r")
            self.lines.append(f"{name}: float = {self.quarter()}")
            self.real_names.append(name)

    def quarter(self):
        """A float literal of quarters: exact in any float, printed alike."""
        return str(self.rng.randint(-40, 40) / 4)

    def exception_classes(self):
        if self.rng.random() < 0.6:
            self.blank()
            self.lines.append("")
            name = self.new_name("Err")
            self.lines += [f"class {name}(Exception):", "    pass"]
            self.exceptions.append(name)

    def function(self, inline=False):
        name = self.new_name("h" if inline else "f")
        params = []
        for _ in range(self.rng.randint(0 if not inline else 1, 3)):
            t = self.rng.choice(TYPES) if self.rng.random() < 0.75 or inline else None
            params.append((self.new_name("a"), t))
        flags = [] if inline or self.rng.random() < 0.7 else [self.new_name("a")]
        params += [(flag, FLAG) for flag in flags]
        reals = [] if inline or self.rng.random() < 0.75 else [self.new_name("a")]
        params += [(real, REAL) for real in reals]
        r = self.rng.random()
        if inline or r < 0.6:
            info = FunctionInfo(name, params, self.rng.choice(TYPES), annotated=True, inline=inline)
        elif r < 0.8:
            info = FunctionInfo(name, params, None)
        else:
            # No return annotation: the result's type comes from what it returns.
            info = FunctionInfo(name, params, self.rng.choice(TYPES), annotated=False)
        body = BodyWriter(self, function=info)
        for p, t in params:
            if t not in (FLAG, REAL):
                body.scope.values.append(Value(p, t or "uint8", ValueRange.home(t or "uint8"), writable=t is not None))
        for flag in flags:
            body.emit(f'print("{flag}", {flag}, f"{{{flag}}}")' if self.rng.random() < 0.5 else f"print({flag})")
        for real in reals:
            r = self.rng.random()
            if r < 0.3:
                body.emit(f"print({real})")
            elif r < 0.6:
                body.emit(f'print("{real}", {real} * {self.rng.randint(1, 4)}, f"<{{{real}}}>")')
            else:
                body.emit(f"print({real} + {self.quarter()}, {real} - {self.rng.randint(0, 9)})")
        if not inline:
            for _ in range(self.rng.randint(1, 4)):
                body.statement(2)
        if info.return_type:
            text = body.expr.fitted(info.return_type, info.result_range(), 2)
            if not info.annotated:
                result = self.new_name("r")
                body.emit(f"{result}: {info.return_type} = {text}")
                text = result
            body.emit(f"return {text}")
        elif not body.lines:
            body.emit("pass")
        info.cost = body.cost + 1
        self.blank()
        self.lines.append("")
        if inline:
            self.lines.append("@inline")
        # Handed on only without flags: a function called through a name may
        # be given anything, so its flags are no bools.
        info.handed_on = not inline and not flags and info.return_type is None and self.rng.random() < 0.4
        signature = ", ".join(f"{p}: {t}" if t and t not in (FLAG, REAL) else p for p, t in params)
        returns = f" -> {info.return_type}" if info.return_type and info.annotated else ""
        self.lines.append(f"def {name}({signature}){returns}:")
        if body.global_names:
            self.lines.append(f"    global {', '.join(sorted(body.global_names))}")
        self.lines += body.lines
        self.functions.append(info)

    # --- classes --------------------------------------------------------------

    def method(self, cls, name, params, return_type, statements, prefix=None):
        info = FunctionInfo(name, [("self", None)] + params, return_type)
        body = BodyWriter(self, function=info, cls=cls)
        body.indent = 2
        for field, t in cls.fields.items():
            body.scope.values.append(Value(f"self.{field}", t, ValueRange.home(t)))
        for p, t in params:
            body.scope.values.append(Value(p, t or "uint8", ValueRange.home(t or "uint8"), writable=False))
        out = list(prefix or [])
        for _ in range(statements):
            body.statement(0)
        if return_type:
            body.emit(f"return {body.expr.fitted(return_type, info.result_range(), 1)}")
        info.cost = body.cost + 1
        signature = ", ".join(["self"] + [f"{p}: {t}" if t else p for p, t in params])
        returns = f" -> {return_type}" if return_type else ""
        # A method that writes a module global declares it, as a function does.
        declared = [f"        global {', '.join(sorted(body.global_names))}"] if body.global_names else []
        return info, [f"    def {name}({signature}){returns}:"] + declared + out + body.lines

    def write_class(self, base=None):
        name = self.new_name("C" if not base else "D")
        cls = ClassInfo(name, base)
        init_params = []
        init_lines = []
        if base:
            args = ", ".join(str(self.rng.randint(0, 9)) for _ in base.init.params[1:])
            init_lines.append(f"        super().__init__({args})")
        own = []
        for _ in range(self.rng.randint(1, 2) if base else self.rng.randint(1, 3)):
            t = self.rng.choice(TYPES)
            field, p = self.new_name("f"), self.new_name("a")
            typed = self.rng.random() < 0.8
            init_params.append((p, t if typed else None))
            ft = t if typed else "uint8"
            init_lines.append(f"        self.{field}: {ft} = {p}" if self.rng.random() < 0.6 or not typed
                              else f"        self.{field} = {p}")
            own.append((field, ft))
        cls.init = FunctionInfo("__init__", [("self", None)] + init_params, None)
        signature = ", ".join(["self"] + [f"{p}: {t}" if t else p for p, t in init_params])
        self.blank()
        self.lines += ["", f"class {name}({base.name}):" if base else f"class {name}:",
                       f"    def __init__({signature}):"] + init_lines
        cls.fields.update(own)
        t = self.rng.choice(TYPES)
        info, lines = self.method(cls, self.new_name("m"), [(self.new_name("a"), t)], self.rng.choice(TYPES),
                                  self.rng.randint(0, 1))
        cls.methods[info.name] = info
        self.lines += [""] + lines
        if not base or self.rng.random() < 0.5:
            field, ft = self.rng.choice(own)
            info, lines = self.method(cls, "bump", [(self.new_name("a"), "uint8")], None, 0)
            fit = f"self.{field} = (self.{field} + {info.params[1][0]}) % 50" if ft != "int8" else \
                f"self.{field} = (self.{field} + {info.params[1][0]} % 20) % 50"
            lines.append(f"        {fit}")
            cls.methods["bump"] = info
            self.lines += [""] + lines
        if self.rng.random() < 0.6:
            pt = self.rng.choice(TYPES)
            info, lines = self.method(cls, self.new_name("p"), [], pt, 0)
            cls.properties[info.name] = pt
            self.lines += ["", "    @property"] + lines
        if not base and self.rng.random() < 0.6:
            field, ft = own[0]
            rest = ", ".join(f"self.{f}" for f, _ in own[1:])
            home = ValueRange.home(ft)
            span = home.hi - home.lo + 1
            low = f" + {home.lo}" if home.lo > 0 else (f" - {-home.lo}" if home.lo < 0 else "")
            first = f"(self.{field} + other.{field}) % {span}{low}"
            if ft.startswith("int"):
                first = f"(self.{field} + other.{field} - {home.lo}) % {span}{low}"
            args = first + (", " + rest if rest else "")
            self.lines += ["", "    def __add__(self, other):", f"        return {name}({args})"]
            cls.has_add = True
        if not base and self.rng.random() < 0.6:
            field = own[-1][0]
            self.lines += ["", "    def __lt__(self, other) -> bool:",
                           f"        return self.{field} < other.{field}"]
            cls.has_lt = True
        if base:
            cls.has_add = False
        self.classes.append(cls)
        return cls

    # --- the program ----------------------------------------------------------

    def main(self):
        top_level = self.rng.random() < 0.35
        info = FunctionInfo("main", [], None)
        body = BodyWriter(self, function=None if top_level else info, top_level=top_level)
        for _ in range(self.rng.randint(4, 9)):
            body.statement(2)
        shown = [v.text for v in self.globals_scope.values if v.needs_global]
        if shown:
            body.emit(f"print({', '.join(shown)})")
        self.blank()
        self.lines.append("")
        if not top_level:
            self.lines.append("def main():")
            if body.global_names:
                self.lines.append(f"    global {', '.join(sorted(body.global_names))}")
        self.lines += body.lines
        return body.cost

    def generate(self, forms_rng=None, user_rng=None):
        """The program and its cost, and the lines the mended forms and the
        user forms add: their definitions go before main, their calls first
        in main."""
        self.module_values()
        self.module_flags_and_reals()
        self.exception_classes()
        if self.rng.random() < 0.7:
            base = self.write_class()
            if self.rng.random() < 0.5:
                self.write_class(base)
        for _ in range(self.rng.randint(1, 4)):
            self.function(inline=self.rng.random() < 0.25)
        definitions, run = MendedForms(forms_rng).write() if forms_rng else ([], None)
        user_definitions, user_run = UserForms(user_rng).write() if user_rng else ([], None)
        main_start = len(self.lines)
        cost = self.main()
        base_lines = len(self.lines)
        runs = [r for r in (run, user_run) if r]
        if runs or user_definitions:
            body = next(k for k in range(main_start, len(self.lines))
                        if self.lines[k] and not self.lines[k].startswith("def main"))
            indent = self.lines[body][:len(self.lines[body]) - len(self.lines[body].lstrip())]
            if self.lines[body].lstrip().startswith("global "):
                body += 1
            self.lines[body:body] = [indent + f"{r}()" for r in runs]
            self.lines[main_start:main_start] = definitions + user_definitions
        return "\n".join(self.lines) + "\n", cost, base_lines


def generate(seed):
    """The program of a seed: the first attempt of the seed's own sequence
    that has 20 to 80 lines and a small cost."""
    for attempt in range(100):
        generator = ProgramGenerator(random.Random(f"{seed}/{attempt}"))
        # The mended forms are outside the limits: the rest of the program
        # is the one the seed always gave.
        source, cost, lines = generator.generate(random.Random(f"{seed}/{attempt}/forms"),
                                                 random.Random(f"{seed}/{attempt}/user"))
        if 20 <= lines <= 80 and cost <= MAX_COST:
            return source
    raise RuntimeError(f"seed {seed}: no program within the limits")


if __name__ == "__main__":
    sys.stdout.write(generate(int(sys.argv[1])))
