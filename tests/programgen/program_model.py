"""What the generator knows about the program it is writing: the values in
scope, with their types and the intervals they stay in, and the functions
and classes written so far."""

from value_range import ValueRange


class Value:
    """A readable value: a variable, parameter, field, loop counter.
    `type_name` is None for a value whose type the compiler infers from its
    uses (a loop counter): it may join an expression of any type whose range
    holds its interval. `writable` is false for parameters the generator keeps
    fixed and for loop counters."""

    def __init__(self, text, type_name, value_range, writable=True, needs_global=False):
        self.text = text
        self.type_name = type_name
        self.range = value_range
        self.writable = writable
        self.needs_global = needs_global


# The type of a parameter written without an annotation and given only True
# or False at every call: a bool, which print writes as True or False.
FLAG = "flag"
# The type of a parameter written without an annotation and given only floats
# at every call: a float.
REAL = "real"


class ArrayInfo:
    """A fixed array (`is_list` false) or a typed list of known length."""

    def __init__(self, text, elem_type, length, is_list=False, needs_global=False, elem_range=None):
        self.text = text
        self.elem_type = elem_type
        self.length = length
        self.is_list = is_list
        self.needs_global = needs_global
        # The elements' interval when wider than the type's home interval (a
        # byte buffer filled with any byte).
        self.elem_range = elem_range


class FunctionInfo:
    """A function (or method) the program defines. Parameters are
    (name, type name or None); an untyped parameter takes values of `uint8`'s
    home interval. `return_type` is None for a function giving no value;
    `annotated` tells whether its return type is written."""

    def __init__(self, name, params, return_type, annotated=True, inline=False):
        self.name = name
        self.params = params
        self.return_type = return_type
        self.annotated = annotated
        self.inline = inline
        self.raises = set()
        self.cost = 1
        # Called through a Callable name as well as by its own: its untyped
        # parameters take whatever integers those calls pass.
        self.handed_on = False

    def param_type(self, i):
        return self.params[i][1] or "uint8"

    def result_range(self):
        return ValueRange.home(self.return_type)


class ClassInfo:
    """A class: fields (name -> type), value methods and their infos, a
    property, operator methods, and the base class."""

    def __init__(self, name, base=None):
        self.name = name
        self.base = base
        self.fields = dict(base.fields) if base else {}
        self.init = None
        self.methods = dict(base.methods) if base else {}
        self.properties = dict(base.properties) if base else {}
        self.has_add = base.has_add if base else False
        self.has_lt = base.has_lt if base else False


class Scope:
    """The names one body can use, innermost last."""

    def __init__(self, parent=None):
        self.parent = parent
        self.values = []
        self.arrays = []
        self.instances = []  # (text, ClassInfo)
        self.texts = []  # (name, the literal it holds)
        self.flags = []  # names given only a truth value
        self.reals = []  # names given only a float

    def child(self):
        return Scope(self)

    def all(self, attribute):
        out = []
        scope = self
        while scope:
            out.extend(getattr(scope, attribute))
            scope = scope.parent
        return out
