"""The values an expression of a generated program can take, as an interval,
and the integer types of the typed subset.

The compiler wraps a value at the width its declaration gives it; CPython
never wraps. That difference is defined by the language, not a fault, so the
generator keeps every value (every variable, field, element, argument, result
and every intermediate result of an expression) inside the range of the type
it is computed in, and the two agree. This file gives the arithmetic that
proves it."""

TYPES = {
    # name: (lowest, highest)
    "uint8": (0, 255),
    "int8": (-128, 127),
    "uint16": (0, 65535),
    "int16": (-32768, 32767),
    "uint32": (0, 4294967295),
    "int32": (-2147483648, 2147483647),
}

# The values a variable of each type holds between statements: about half the
# type's range, so that the sum or difference of two of them still fits the
# type and an update can be brought back with one modulo.
HOME = {
    "uint8": (0, 100),
    "int8": (-50, 50),
    "uint16": (0, 20000),
    "int16": (-10000, 10000),
    "uint32": (0, 100000000),
    "int32": (-100000000, 100000000),
}


def floor_div(a, b):
    return a // b


class ValueRange:
    """A closed interval of integers."""

    __slots__ = ("lo", "hi")

    def __init__(self, lo, hi):
        assert lo <= hi, (lo, hi)
        self.lo, self.hi = lo, hi

    @staticmethod
    def of_type(type_name):
        return ValueRange(*TYPES[type_name])

    @staticmethod
    def home(type_name):
        return ValueRange(*HOME[type_name])

    def within(self, other):
        return other.lo <= self.lo and self.hi <= other.hi

    def fits(self, type_name):
        return self.within(ValueRange.of_type(type_name))

    def has_zero(self):
        return self.lo <= 0 <= self.hi

    def union(self, other):
        return ValueRange(min(self.lo, other.lo), max(self.hi, other.hi))

    def __repr__(self):
        return f"[{self.lo}, {self.hi}]"

    # The result of a binary operator over two intervals, or None where the
    # generator does not use the operator on them.
    def combine(self, op, other):
        a, b = self, other
        if op in ("+", "-", "*"):
            corners = [x + y if op == "+" else x - y if op == "-" else x * y
                       for x in (a.lo, a.hi) for y in ((b.lo, b.hi) if op != "-" else (b.hi, b.lo))]
            return ValueRange(min(corners), max(corners))
        if op == "//":
            if b.has_zero():
                return None
            corners = [floor_div(x, y) for x in (a.lo, a.hi) for y in (b.lo, b.hi)]
            return ValueRange(min(corners), max(corners))
        if op == "%":
            if b.has_zero():
                return None
            if b.lo > 0:
                return ValueRange(0, b.hi - 1)
            return ValueRange(b.lo + 1, 0)
        if op in ("&", "|", "^"):
            if a.lo < 0 or b.lo < 0:
                if op == "&" and (a.lo >= 0 or b.lo >= 0):
                    # A non-negative operand bounds the result of and.
                    return ValueRange(0, a.hi if a.lo >= 0 else b.hi)
                return None
            if op == "&":
                return ValueRange(0, min(a.hi, b.hi))
            top = (1 << max(a.hi, b.hi).bit_length()) - 1
            return ValueRange(0, top)
        if op in ("<<", ">>"):
            if b.lo < 0 or b.hi > 15:
                return None
            if op == "<<":
                return ValueRange(min(a.lo << b.lo, a.lo << b.hi), max(a.hi << b.lo, a.hi << b.hi))
            return ValueRange(min(a.lo >> b.lo, a.lo >> b.hi), max(a.hi >> b.lo, a.hi >> b.hi))
        raise ValueError(op)
