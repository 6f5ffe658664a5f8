"""Writes the statements of one body: a function, a method, main, or the
top-level code. Every loop ends after a few rounds, every index is in range,
every division has a non-zero divisor, every raised error is caught on the
way up to main, and the body's cost (statements run, counting loop rounds
and calls) is tracked so the whole program stays quick."""

from expression_writer import ExpressionWriter
from program_model import FLAG, REAL, ArrayInfo, Scope, Value
from value_range import ValueRange

TYPES = ["uint8", "int8", "uint16", "int16", "int32"]


class BodyWriter:
    def __init__(self, program, function=None, top_level=False, cls=None):
        self.program = program
        self.rng = program.rng
        self.function = function
        self.top_level = top_level
        self.cls = cls
        self.scope = Scope(program.globals_scope if not top_level else None)
        if top_level:
            self.scope = program.globals_scope.child()
        self.lines = []
        self.indent = 1 if not top_level else 0
        self.global_names = set()
        self.loop_depth = 0
        self.caught = []  # the exception names of the enclosing try blocks
        self.multiplier = 1
        self.cost = 0
        self.expr = ExpressionWriter(self.rng, self)

    # --- what expressions may use ------------------------------------------

    def values(self):
        return self.scope.all("values")

    def arrays(self):
        return self.scope.all("arrays")

    def instances(self):
        return self.scope.all("instances")

    def callables(self):
        """Functions a call here may use: none that can raise an error the
        enclosing try blocks do not catch, unless this function passes errors
        on (it then raises them too)."""
        out = []
        for f in self.program.functions:
            if f.return_type is None and not f.inline:
                continue
            if f.raises and not self.may_raise(f.raises):
                continue
            out.append(f)
        return out

    def may_raise(self, errors):
        if all(e in self.caught or "Exception" in self.caught for e in errors):
            return True
        return self.function is not None and self.function.name != "main" and self.cls is None

    def use(self, value):
        if value.needs_global and not self.top_level:
            self.global_names.add(value.text)

    def called(self, f):
        self.cost += f.cost * self.multiplier
        if self.function is not None:
            uncaught = {e for e in f.raises if e not in self.caught and "Exception" not in self.caught}
            self.function.raises |= uncaught

    def pick_type(self):
        return self.rng.choice(TYPES)

    def new_name(self, prefix):
        return self.program.new_name(prefix)

    def emit(self, text):
        self.lines.append("    " * self.indent + text)
        self.cost += self.multiplier

    # --- blocks ---------------------------------------------------------------

    def block(self, count, depth):
        """Writes count statements in a new scope (a block of an if, a loop
        or a try); never empty."""
        saved = self.scope
        self.scope = self.scope.child()
        self.indent += 1
        start = len(self.lines)
        for _ in range(count):
            self.statement(depth)
        if len(self.lines) == start:
            self.emit("pass")
        self.indent -= 1
        self.scope = saved

    def statement(self, depth):
        kinds = ["declare", "declare", "assign", "augmented", "print", "print", "stepped"]
        if depth > 0:
            kinds += ["if", "for", "while", "try"]
        if self.arrays():
            kinds += ["store"]
        if self.program.classes:
            kinds += ["instance"]
        if self.instances():
            kinds += ["member", "member"]
        if any(f.return_type is None and not f.inline for f in self.program.functions):
            kinds += ["void_call"]
        if self.loop_depth:
            kinds += ["jump"]
        if self.function is not None and self.function.name != "main" and self.cls is None:
            kinds += ["raise"]
        if depth > 0 and self.loop_depth == 0:
            kinds += ["list"]
        kinds += ["text"]
        if self.flag_callees():
            kinds += ["flag_name"]
        if any(t == REAL for f in self.program.functions for _, t in f.params):
            kinds += ["real_name"]
        getattr(self, "write_" + self.rng.choice(kinds))(depth)

    # --- statements ---------------------------------------------------------

    def write_declare(self, depth):
        t = self.pick_type()
        name = self.new_name("v")
        home = ValueRange.home(t)
        r = self.rng.random()
        if r < 0.15 and depth > 0:
            length = self.rng.randint(2, 5)
            items = ", ".join(self.expr.literal(t)[0] for _ in range(length))
            self.emit(f"{name}: {t}[{length}] = [{items}]")
            self.scope.arrays.append(ArrayInfo(name, t, length))
            return
        text = self.expr.fitted(t, home, 2)
        if r < 0.7:
            self.emit(f"{name}: {t} = {text}")
        elif t == "uint8":
            # An unannotated local takes the type of its first value.
            self.emit(f"{name} = {text}")
        else:
            self.emit(f"{name}: {t} = {text}")
        self.scope.values.append(Value(name, t, home))

    def writable(self):
        return [v for v in self.values() if v.writable and v.type_name]

    def write_stepped(self, depth):
        """An unannotated name first given a narrow value (an element, a
        narrow name), then stepped a few rounds by amounts known at run time
        and printed: it holds every value it reaches, as in Python."""
        if self.multiplier > 40:
            return self.write_print(depth)
        t = self.rng.choice(["uint8", "int8", "uint16", "int16"])
        name = self.new_name("s")
        first, fr = self.expr.value(t, 1)
        self.emit(f"{name} = {first}")
        rounds = self.rng.randint(1, 4)
        counter = self.new_name("k")
        self.emit(f"for {counter} in range({rounds}):")
        self.indent += 1
        saved = self.multiplier
        self.multiplier *= rounds
        step_type = self.rng.choice(["uint8", "int8", "uint16", "int16"])
        step, _ = self.expr.value(step_type, 1)
        form = self.rng.choice(["+=", "-=", "plus", "minus", "double"])
        if form in ("+=", "-="):
            self.emit(f"{name} {form} {step}")
        elif form == "plus":
            self.emit(f"{name} = {name} + {step}")
        elif form == "minus":
            self.emit(f"{name} = {step} - {name}")
        else:
            self.emit(f"{name} = 2 * {name} - ({step})")
        self.multiplier = saved
        self.indent -= 1
        self.emit(f"print({name})")

    def write_assign(self, depth):
        targets = self.writable()
        if not targets:
            return self.write_declare(depth)
        v = self.rng.choice(targets)
        self.use(v)
        self.emit(f"{v.text} = {self.expr.fitted(v.type_name, v.range, 2)}")

    def write_augmented(self, depth):
        targets = self.writable()
        if not targets:
            return self.write_declare(depth)
        v = self.rng.choice(targets)
        self.use(v)
        op = self.rng.choice(["+", "-", "*", "&", "|", "^", "//", "%", ">>", "<<"])
        if op in ("//", "%"):
            right, rr = self.expr.nonzero(v.type_name, 1)
        elif op in ("<<", ">>", "*"):
            n = self.rng.randint(0, 3)
            right, rr = str(n), ValueRange(n, n)
        else:
            right, rr = self.expr.value(v.type_name, 1)
        out = v.range.combine(op, rr)
        if out is None or not out.fits(v.type_name):
            return self.write_assign(depth)
        self.emit(f"{v.text} {op}= {right}")
        if not out.within(v.range):
            self.emit(f"{v.text} = {self.expr.fit(v.text, out, v.range)}")

    def write_store(self, depth):
        a = self.rng.choice(self.arrays())
        if a.length == 0:
            return self.write_print(depth)
        self.use(a)
        home = ValueRange.home(a.elem_type)
        self.emit(f"{a.text}[{self.expr.index(a.length)}] = {self.expr.fitted(a.elem_type, home, 2)}")

    def write_print(self, depth):
        r = self.rng.random()
        t = self.pick_type()
        a, _ = self.expr.value(t, 2)
        if r < 0.35:
            self.emit(f"print({a})")
        elif r < 0.6:
            t2 = self.pick_type()
            b, _ = self.expr.value(t2, 1)
            self.emit(f'print("{self.new_name("p")}", {a}, {b})')
        else:
            spec = self.rng.choice(["", "", ":x", ":5", ":03d", ":b"])
            b, _ = self.expr.value(self.pick_type(), 1)
            self.emit(f'print(f"{self.new_name("f")} {{{a}{spec}}} {{{b}}}")')

    def write_if(self, depth):
        self.emit(f"if {self.expr.condition(2)}:")
        self.block(self.rng.randint(1, 3), depth - 1)
        for _ in range(self.rng.randint(0, 2)):
            self.emit(f"elif {self.expr.condition(1)}:")
            self.block(self.rng.randint(1, 2), depth - 1)
        if self.rng.random() < 0.5:
            self.emit("else:")
            self.block(self.rng.randint(1, 2), depth - 1)

    def loop_body(self, counter, rounds, depth):
        saved = self.multiplier
        self.multiplier *= max(rounds, 1)
        self.loop_depth += 1
        self.scope = self.scope.child()
        self.scope.values.append(counter)
        self.block(self.rng.randint(1, 3), depth - 1)
        self.scope = self.scope.parent
        self.loop_depth -= 1
        self.multiplier = saved

    def write_for(self, depth):
        if self.multiplier > 40:
            return self.write_print(depth)
        name = self.new_name("i")
        r = self.rng.random()
        if r < 0.4:
            start, stop = self.rng.randint(-5, 5), self.rng.randint(-5, 8)
            step = self.rng.choice([1, 1, 2, 3, -1, -2])
            values = list(range(start, stop, step))
            if not values:
                start, stop, step = 0, 4, 1
                values = [0, 1, 2, 3]
            args = f"{start}, {stop}" if step == 1 else f"{start}, {stop}, {step}"
            if start == 0 and step == 1:
                args = str(stop)
            counter = Value(name, None, ValueRange(min(values), max(values)), writable=False)
            self.emit(f"for {name} in range({args}):")
            return self.loop_body(counter, len(values), depth)
        # A bound known only at run time: a value brought into 0..7.
        bound, br = self.expr.value("uint8", 1)
        bound = self.expr.fit(bound, br, ValueRange(0, 7))
        if r < 0.7:
            self.emit(f"for {name} in range({bound}):")
            counter = Value(name, None, ValueRange(0, 6), writable=False)
        elif r < 0.85:
            self.emit(f"for {name} in range({bound}, -1, -1):")
            counter = Value(name, None, ValueRange(0, 7), writable=False)
        else:
            self.emit(f"for {name} in range(1, {bound} + 2, 2):")
            counter = Value(name, None, ValueRange(1, 8), writable=False)
        self.loop_body(counter, 8, depth)

    def write_while(self, depth):
        if self.multiplier > 40:
            return self.write_print(depth)
        name = self.new_name("w")
        rounds = self.rng.randint(1, 6)
        self.emit(f"{name}: uint8 = 0")
        cond = f"{name} < {rounds}"
        if self.rng.random() < 0.3:
            cond = f"{cond} and ({self.expr.condition(1)})"
        self.emit(f"while {cond}:")
        self.indent += 1
        self.emit(f"{name} += 1")
        self.indent -= 1
        counter = Value(name, "uint8", ValueRange(0, rounds), writable=False)
        self.loop_body(counter, rounds, depth)

    def write_jump(self, depth):
        self.emit(f"if {self.expr.condition(1)}:")
        self.indent += 1
        self.emit(self.rng.choice(["break", "continue"]))
        self.indent -= 1

    def write_raise(self, depth):
        error = self.rng.choice(self.program.exceptions + ["ValueError"])
        self.emit(f"if {self.expr.condition(1)}:")
        self.indent += 1
        self.emit(f"raise {error}")
        self.indent -= 1
        self.function.raises.add(error)

    def write_try(self, depth):
        raising = [f for f in self.program.functions if f.raises and f.return_type]
        errors = sorted({e for f in raising for e in f.raises}) or ["ValueError"]
        self.emit("try:")
        saved = self.caught
        handlers = errors if self.rng.random() < 0.7 else ["Exception"]
        self.caught = saved + handlers
        self.indent += 1
        if raising:
            f = self.rng.choice(raising)
            self.called(f)
            self.emit(f"print({f.name}({self.expr.arguments(f)}))")
        elif self.function is None or self.cls is not None or self.function.name == "main":
            self.emit(f"if {self.expr.condition(1)}:")
            self.indent += 1
            self.emit("raise ValueError")
            self.indent -= 1
        self.indent -= 1
        self.block(self.rng.randint(0, 2), depth - 1)
        self.caught = saved
        for error in handlers:
            self.emit(f"except {error}:")
            self.indent += 1
            self.emit(f'print("{self.new_name("e")}")')
            self.indent -= 1
            if self.rng.random() < 0.3:
                self.block(1, 0)

    def write_void_call(self, depth):
        voids = [f for f in self.program.functions if f.return_type is None and not f.inline
                 and (not f.raises or self.may_raise(f.raises))]
        if not voids:
            return self.write_print(depth)
        f = self.rng.choice(voids)
        self.called(f)
        if f.handed_on and not f.raises and self.rng.random() < 0.6:
            # Called through a name that holds it (an error raised through
            # such a call is lost: not written).
            name = self.new_name("cb")
            self.emit(f"{name}: Callable = {f.name}")
            self.emit(f"{name}({self.expr.arguments(f)})")
            return
        self.emit(f"{f.name}({self.expr.arguments(f)})")

    def flag_callees(self):
        return [f for f in self.program.functions if any(t == FLAG for _, t in f.params)]

    def write_real_name(self, depth):
        """A name given a float, later handed to a float parameter."""
        name = self.new_name("x")
        self.emit(f"{name} = {self.program.quarter()}")
        self.scope.reals.append(name)

    def write_flag_name(self, depth):
        """A name given a truth value, later handed to a flag parameter."""
        name = self.new_name("ok")
        self.emit(f"{name} = {self.expr.comparison(0)}")
        self.scope.flags.append(name)

    def write_instance(self, depth):
        cls = self.rng.choice(self.program.classes)
        name = self.new_name("o")
        instances = [t for t, c in self.instances() if c is cls]
        if cls.has_add and len(instances) >= 1 and self.rng.random() < 0.5:
            a, b = self.rng.choice(instances), self.rng.choice(instances)
            self.emit(f"{name} = {a} + {b}")
        else:
            self.emit(f"{name} = {cls.name}({self.expr.arguments(cls.init, skip_self=True)})")
        self.scope.instances.append((name, cls))

    def write_member(self, depth):
        text, cls = self.rng.choice(self.instances())
        r = self.rng.random()
        if r < 0.4 and cls.fields:
            field, t = self.rng.choice(sorted(cls.fields.items()))
            self.emit(f"{text}.{field} = {self.expr.fitted(t, ValueRange.home(t), 2)}")
        elif r < 0.6 and "bump" in cls.methods:
            info = cls.methods["bump"]
            self.cost += info.cost * self.multiplier
            self.emit(f"{text}.bump({self.expr.arguments(info, skip_self=True)})")
        else:
            names = sorted(cls.fields) + sorted(cls.properties)
            field = self.rng.choice(names)
            self.emit(f"print({text}.{field})")

    def write_list(self, depth):
        t = self.pick_type()
        name = self.new_name("xs")
        items = [self.expr.literal(t)[0] for _ in range(self.rng.randint(1, 3))]
        self.emit(f"{name}: list[{t}] = [{', '.join(items)}]")
        length = len(items)
        for _ in range(self.rng.randint(0, 2)):
            self.emit(f"{name}.append({self.expr.fitted(t, ValueRange.home(t), 1)})")
            length += 1
        x = self.new_name("x")
        acc = self.new_name("s")
        self.emit(f"{acc}: int32 = 0")
        self.emit(f"for {x} in {name}:")
        self.indent += 1
        self.emit(f"{acc} += {x}")
        self.indent -= 1
        self.emit(f"print({acc}, len({name}), {name}[{self.rng.randrange(length)}])")
        self.scope.arrays.append(ArrayInfo(name, t, length, is_list=True))

    def word(self, length=None):
        length = length or self.rng.randint(2, 6)
        return "".join(self.rng.choice("abcdefgxyz") for _ in range(length))

    def write_text(self, depth):
        """A string variable and the ways programs read one: printed whole,
        indexed, measured, compared, walked character by character."""
        texts = self.scope.all("texts")
        if not texts or self.rng.random() < 0.3:
            name = self.new_name("t")
            literal = self.word()
            annotation = ": str" if self.rng.random() < 0.4 else ""
            self.emit(f'{name}{annotation} = "{literal}"')
            self.scope.texts.append((name, literal))
            return
        name, literal = self.rng.choice(texts)
        r = self.rng.random()
        if r < 0.15:
            self.emit(f"print({name})")
        elif r < 0.3:
            k = self.rng.randrange(-len(literal), len(literal))
            self.emit(f"print({name}[{k}])")
        elif r < 0.4:
            self.emit(f"print(len({name}), {name})")
        elif r < 0.55:
            other = literal if self.rng.random() < 0.5 else self.word(len(literal))
            op = self.rng.choice(["==", "!="])
            self.emit(f'if {name} {op} "{other}":')
            self.indent += 1
            self.emit(f'print("{self.new_name("q")}")')
            self.indent -= 1
            self.emit("else:")
            self.indent += 1
            self.emit(f'print("{self.new_name("q")}", {name})')
            self.indent -= 1
        elif r < 0.7:
            ch = self.new_name("c")
            self.emit(f"for {ch} in {name}:")
            self.indent += 1
            if self.rng.random() < 0.5:
                self.emit(f'print({ch}, end="")')
            else:
                self.emit(f'if {ch} == "{self.rng.choice(literal)}":')
                self.indent += 1
                self.emit(f'print("{self.new_name("m")}", {ch})')
                self.indent -= 1
            self.indent -= 1
            self.emit("print()")
        elif r < 0.85:
            i = self.new_name("k")
            self.emit(f"{i}: uint8 = 0")
            self.emit(f"while {i} < len({name}):")
            self.indent += 1
            self.emit(f'print({name}[{i}], end=" ")')
            self.emit(f"{i} += 1")
            self.indent -= 1
            self.emit("print()")
        else:
            self.emit(f'print(f"<{{{name}}}>", len({name}))')
