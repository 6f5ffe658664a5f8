"""Writes expressions of one integer type whose every intermediate value fits
that type (see value_range.py for why), and conditions."""

from program_model import FLAG, REAL
from value_range import TYPES, ValueRange

ARITHMETIC = ["+", "-", "*", "//", "%", "&", "|", "^", "<<", ">>"]
COMPARISONS = ["<", "<=", ">", ">=", "==", "!="]


class ExpressionWriter:
    def __init__(self, rng, body):
        self.rng = rng
        self.body = body  # the BodyWriter: scope, callable functions, globals used

    # --- values -------------------------------------------------------------

    def literal(self, type_name, small=True):
        r = ValueRange.home(type_name)
        if small or self.rng.random() < 0.6:
            lo, hi = max(r.lo, -20), min(r.hi, 20)
        else:
            lo, hi = r.lo, r.hi
        v = self.rng.randint(lo, hi)
        return str(v), ValueRange(v, v)

    def leaf(self, type_name, depth=0):
        """A name, element, field, literal of the type, or, above depth 0, a
        call."""
        choices = []
        for v in self.body.values():
            if v.type_name == type_name or (v.type_name is None and v.range.fits(type_name)):
                choices.append(("value", v))
            elif v.range.fits(type_name) and self.rng.random() < 0.3:
                choices.append(("cast", v))
        for a in self.body.arrays():
            if a.elem_type == type_name and a.length > 0:
                choices.append(("element", a))
        for text, cls in self.body.instances():
            for field, t in cls.fields.items():
                if t == type_name:
                    choices.append(("field", (text, field)))
            for prop, t in cls.properties.items():
                if t == type_name:
                    choices.append(("field", (text, prop)))
            for m, info in cls.methods.items():
                if info.return_type == type_name and depth > 0:
                    choices.append(("method", (text, info)))
        for f in self.body.callables():
            if f.return_type == type_name and depth > 0:
                choices.append(("call", f))
        if not choices or self.rng.random() < 0.25:
            return self.literal(type_name)
        kind, what = self.rng.choice(choices)
        if kind == "value":
            self.body.use(what)
            return what.text, what.range
        if kind == "cast":
            self.body.use(what)
            return f"{type_name}({what.text})", what.range
        if kind == "element":
            self.body.use(what)
            return f"{what.text}[{self.index(what.length)}]", what.elem_range or ValueRange.home(type_name)
        if kind == "field":
            text, field = what
            return f"{text}.{field}", ValueRange.home(type_name)
        if kind == "method":
            text, info = what
            return f"{text}.{info.name}({self.arguments(info, skip_self=True)})", info.result_range()
        self.body.called(what)
        return f"{what.name}({self.arguments(what)})", what.result_range()

    def arguments(self, info, skip_self=False):
        params = info.params[1:] if skip_self else info.params
        out = []
        for i, (_, t) in enumerate(params):
            if t == FLAG:
                out.append(self.flag_argument())
                continue
            if t == REAL:
                out.append(self.real_argument())
                continue
            out.append(self.fitted(t or "uint8", ValueRange.home(t or "uint8"), 0))
        return ", ".join(out)

    def flag_argument(self):
        """True or False as users pass it: a literal, a comparison, or a flag
        of the function being written handed on."""
        function = self.body.function
        own = [p for p, t in function.params if t == FLAG] if function is not None else []
        named = self.body.scope.all("flags") + self.body.program.flag_names
        r = self.rng.random()
        if own and r < 0.3:
            return self.rng.choice(own)
        if named and r < 0.45:
            return self.rng.choice(named)
        if r < 0.5:
            return self.comparison(0)
        return self.rng.choice(["True", "False"])

    def real_argument(self):
        """A float as users pass it: a literal, a quotient, a float name, or a
        float parameter of the function being written handed on."""
        function = self.body.function
        own = [p for p, t in function.params if t == REAL] if function is not None else []
        named = self.body.scope.all("reals") + self.body.program.real_names
        r = self.rng.random()
        if own and r < 0.3:
            return self.rng.choice(own)
        if named and r < 0.5:
            return self.rng.choice(named)
        if r < 0.7:
            return f"{self.rng.randint(-40, 40)} / 4"
        return self.body.program.quarter()

    def index(self, length):
        """An index expression certain to be in 0 .. length-1."""
        r = self.rng.random()
        if r < 0.5:
            return str(self.rng.randrange(length))
        counters = [v for v in self.body.values()
                    if v.range.lo >= 0 and v.range.hi < length and (v.type_name is None or v.type_name.startswith("u"))]
        if counters and r < 0.8:
            v = self.rng.choice(counters)
            self.body.use(v)
            return v.text
        text, rng_ = self.value("uint8", 1)
        if rng_.lo >= 0:
            return f"{text} % {length}"
        return str(self.rng.randrange(length))

    def value(self, type_name, depth):
        """An expression computed in the type, with its interval."""
        if depth <= 0 or self.rng.random() < 0.3:
            return self.leaf(type_name, depth)
        r = self.rng.random()
        if r < 0.1 and type_name.startswith("int"):
            text, vr = self.value(type_name, depth - 1)
            if self.rng.random() < 0.5:
                out = ValueRange(-vr.hi, -vr.lo)
                if out.fits(type_name):
                    return f"-{self.paren(text)}", out
            else:
                return f"~{self.paren(text)}", ValueRange(-vr.hi - 1, -vr.lo - 1)
            return text, vr
        if r < 0.17 and depth >= 2:
            a, ar = self.value(type_name, depth - 1)
            b, br = self.value(type_name, depth - 1)
            c = self.condition(0)
            return f"({a} if {c} else {b})", ar.union(br)
        for _ in range(4):
            op = self.rng.choice(ARITHMETIC)
            left, lr = self.value(type_name, depth - 1)
            if op in ("<<", ">>"):
                n = self.rng.randint(0, 4)
                right, rr = str(n), ValueRange(n, n)
            elif op in ("//", "%"):
                right, rr = self.nonzero(type_name, depth - 1)
            elif op == "*" and self.rng.random() < 0.6:
                right, rr = self.literal(type_name)
            else:
                right, rr = self.value(type_name, depth - 1)
            out = lr.combine(op, rr)
            if out is not None and out.fits(type_name):
                return f"({left} {op} {right})", out
        return self.leaf(type_name, depth)

    def nonzero(self, type_name, depth):
        """A divisor: never zero."""
        if self.rng.random() < 0.6:
            lo, hi = (1, 9) if type_name.startswith("u") or self.rng.random() < 0.6 else (-9, -1)
            v = self.rng.randint(lo, hi)
            return str(v), ValueRange(v, v)
        text, vr = self.value(type_name, depth)
        if vr.lo >= 0 and vr.hi < TYPES[type_name][1]:
            return f"({text} % 7 + 1)", ValueRange(1, 7)
        return "3", ValueRange(3, 3)

    def fit(self, text, vr, target):
        """Brings a value of interval vr (already fitting its type) into the
        target interval."""
        if vr.within(target):
            return text
        span = target.hi - target.lo + 1
        if target.lo == 0:
            return f"{self.paren(text)} % {span}"
        return f"{self.paren(text)} % {span} + {target.lo}" if target.lo > 0 else \
            f"{self.paren(text)} % {span} - {-target.lo}"

    def fitted(self, type_name, target, depth):
        text, vr = self.value(type_name, depth)
        return self.fit(text, vr, target)

    @staticmethod
    def paren(text):
        if text.startswith("(") and text.endswith(")") and text.count("(") == 1:
            return text
        if all(c.isalnum() or c in "_." for c in text):
            return text
        return f"({text})"

    # --- conditions ---------------------------------------------------------

    def comparison(self, depth):
        type_name = self.body.pick_type()
        a, _ = self.value(type_name, depth)
        b, _ = self.value(type_name, 0)
        return f"{a} {self.rng.choice(COMPARISONS)} {b}"

    def condition(self, depth):
        r = self.rng.random()
        if depth <= 0 or r < 0.5:
            instances = [(t, c) for t, c in self.body.instances() if c.has_lt]
            if instances and self.rng.random() < 0.15:
                same = [t for t, c in instances if c is instances[0][1]]
                a, b = self.rng.choice(same), self.rng.choice(same)
                return f"{a} < {b}"
            return self.comparison(1)
        if r < 0.65:
            return f"not ({self.condition(depth - 1)})"
        op = self.rng.choice(["and", "or"])
        return f"({self.condition(depth - 1)}) {op} ({self.condition(depth - 1)})"
