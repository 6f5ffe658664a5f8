#!/usr/bin/env python3
"""Computes what CPython does for the differential table's programs and writes
it into DifferentialPrograms.inc, which tests/irgen/DifferentialTest.cpp
embeds. The test run itself never calls python3: run this script after adding
or changing a program, and commit the regenerated file with it.

    python3 tests/irgen/cpython_expected.py          # rewrite the table
    python3 tests/irgen/cpython_expected.py --check  # exit 1 when it is stale

The table is every tests/irgen/programs/*.py, in file-name order. A program
starts with comment lines: first a description, then optional settings, one
"# key: value" per line:

    arch: avr                compiled with --arch
    target: testavr          compiled with --target (the test fixtures' chips)
    interrupts: 3 5          interrupt vectors fired, in order, after main
    registers: 0x25=0x10     register bytes before the run
    library: yes             the test library (tests/fixtures: drivers.uart,
                             drivers.lcd, drivers.led, drivers.board,
                             tevko.strfmt) is on the search path
    logged: foo bar          names besides check() whose calls are recorded
    cpython: no              the source means something else in Python; the
                             expectations are given by hand instead:
    outcome: unhandled 6     "returned" (the default) or "unhandled <code>"
    call: check(1, -2)       one line per logged call, in order
    output: "hi\\n"          the printed text, as a Python string literal

The program runs with stand-ins for what the compiler provides: the
decorators inline and warning(...) pass functions through; interrupt and
interrupt(vector) record the handler that the "interrupts" setting fires,
in order, after main; the library modules are empty stand-ins, except
drivers.uart's UART class, whose write_str and println print, and
drivers.board's instances of the library's classes; the integer type
names (uint8 ... int32) are int-like callables that narrow as the compiler's
casts do, and may be subscripted (const[uint8], uint8[4]); tevko.types
exports them. check(...) and the "logged" names record their arguments,
which the interpreter's call log must match: integers as signed 32-bit values,
floats as Python's repr of the nearest single-precision value. main() is
called when the program defines it. An uncaught exception is the outcome
"unhandled <code>": ValueError 1, TypeError 2, IndexError 3, KeyError 4,
NotImplementedError 5, ZeroDivisionError 6, the program's own exception
classes from 32 in the order they are defined.
"""
import ast
import contextlib
import io
import os
import struct
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, "programs")
OUTPUT = os.path.join(HERE, "DifferentialPrograms.inc")
# The bundled examples whose printed text the example test compares: each
# examples/<name>/main.py runs here with the same stand-ins, and with the
# examples' chip module (examples/lib) whose registers are bytes of memory.
EXAMPLES_DIR = os.path.join(HERE, "..", "..", "examples")
EXAMPLES = ["blink_print", "print"]
EXAMPLE_CHIP = os.path.join(EXAMPLES_DIR, "lib", "tevko", "chips", "atmega328p.py")
EXAMPLES_OUTPUT = os.path.join(HERE, "ExampleOutputs.inc")

BUILTIN_CODES = {
    ValueError: 1,
    TypeError: 2,
    IndexError: 3,
    KeyError: 4,
    NotImplementedError: 5,
    ZeroDivisionError: 6,
}
SETTINGS = {"arch", "target", "interrupts", "registers", "library", "logged", "cpython", "outcome", "call",
            "output"}
HAND_ONLY = {"outcome", "call", "output"}


class ProgramError(Exception):
    pass


# --- Stand-ins for the compiler's names -------------------------------------

class IntType:
    """An integer type name: calling it narrows like the compiler's cast."""

    def __init__(self, name, bits, signed):
        self.name, self.bits, self.signed = name, bits, signed

    def __call__(self, value=0):
        v = int(value) & ((1 << self.bits) - 1)
        if self.signed and v >= 1 << (self.bits - 1):
            v -= 1 << self.bits
        return v

    def __getitem__(self, _):
        return self

    def __repr__(self):
        return self.name


class Subscriptable:
    """A type word that only appears in annotations (const[...], Callable)."""

    def __init__(self, name):
        self.name = name

    def __getitem__(self, item):
        return item if self.name == "const" else self

    def __call__(self, *args):
        raise ProgramError(f"{self.name}(...) has no CPython meaning; mark the program 'cpython: no'")


INT_TYPES = {
    "uint8": IntType("uint8", 8, False),
    "int8": IntType("int8", 8, True),
    "uint16": IntType("uint16", 16, False),
    "int16": IntType("int16", 16, True),
    "uint32": IntType("uint32", 32, False),
    "int32": IntType("int32", 32, True),
}


def inline(function):
    return function


def interrupt_decorator(handlers):
    """@interrupt and @interrupt(vector): records the handler of the vector
    (4 without one), so the runner can fire it after main as the
    interpreter does."""

    def interrupt(arg):
        if callable(arg):
            handlers[4] = arg
            return arg

        def register(function):
            handlers[arg] = function
            return function
        return register
    return interrupt


def warning(_message):
    return lambda function: function


def as_int32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= 1 << 31 else value


def float32_repr(value):
    try:
        return repr(struct.unpack("f", struct.pack("f", value))[0])
    except OverflowError:
        return "inf" if value > 0 else "-inf"


def logged_text(value):
    if isinstance(value, bool) or isinstance(value, int):
        return str(as_int32(int(value)))
    if isinstance(value, float):
        return float32_repr(value)
    if value is None:
        return "None"
    raise ProgramError(f"a logged argument {value!r} has no IR value")


class UART:
    """The test library's UART: its text methods print."""

    def __init__(self, baud=0):
        self.baud = baud

    def write_str(self, text):
        print(text, end="")

    def println(self, text):
        print(text)


class LCD:
    def __init__(self, columns=0):
        self.columns = columns


class Led:
    def __init__(self, pin=0):
        self.pin = pin


class Register:
    """A chip register, ptr(address): one byte of memory, read and written
    whole (.value) or one bit at a time; nothing changes it on its own."""

    def __init__(self, memory, address):
        self.memory, self.address = memory, address

    def __class_getitem__(cls, _):
        return cls

    @property
    def value(self):
        return self.memory.get(self.address, 0)

    @value.setter
    def value(self, byte):
        self.memory[self.address] = int(byte) & 0xFF

    def __getitem__(self, bit):
        return (self.value >> bit) & 1

    def __setitem__(self, bit, flag):
        self.value = (self.value | 1 << bit) if flag else (self.value & ~(1 << bit))


def install_chip(path, names):
    """The chip module at path as tevko.chips.<name>, its registers over a
    fresh memory."""
    memory = {}

    class ptr:
        """ptr[uint8] in an annotation; ptr(address) a register."""

        def __class_getitem__(cls, _):
            return cls

        def __new__(cls, address):
            return Register(memory, address)

    name = os.path.splitext(os.path.basename(path))[0]
    module = types.ModuleType("tevko.chips." + name)
    module.__dict__.update(names, ptr=ptr, device_info=lambda *args: None)
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    chips = package("tevko.chips")
    setattr(chips, name, module)
    sys.modules["tevko"].chips = chips
    sys.modules[module.__name__] = module


def package(name):
    module = types.ModuleType(name)
    module.__path__ = []
    sys.modules[name] = module
    return module


def install_modules(names):
    tevko = package("tevko")
    tevko_types = types.ModuleType("tevko.types")
    for key, value in names.items():
        setattr(tevko_types, key, value)
    tevko.types = tevko_types
    sys.modules["tevko.types"] = tevko_types
    # The test library: nothing a program calls in it has a Python meaning
    # beyond what print already does.
    tevko.strfmt = sys.modules["tevko.strfmt"] = types.ModuleType("tevko.strfmt")
    drivers = package("drivers")
    # A source module's top level runs afresh for every program, as it does
    # in the compiled program.
    for name in [n for n in sys.modules if n.startswith("drivers.")]:
        del sys.modules[name]
    # Modules of the test library that are plain source (not stand-ins) run as written.
    drivers.__path__ = [os.path.join(HERE, "..", "fixtures", "drivers")]
    for name, cls in (("uart", UART), ("lcd", LCD), ("led", Led)):
        module = types.ModuleType("drivers." + name)
        setattr(module, cls.__name__, cls)
        setattr(drivers, name, module)
        sys.modules["drivers." + name] = module
    board = types.ModuleType("drivers.board")
    board.uart, board.lcd, board.led = UART(9600), LCD(16), Led(5)
    drivers.board = sys.modules["drivers.board"] = board


# --- Programs ---------------------------------------------------------------

def read_header(path, text):
    description, settings = [], {}
    for line in text.splitlines():
        if not line.startswith("#"):
            break
        body = line[1:].strip()
        key, sep, value = body.partition(":")
        if sep and key in SETTINGS:
            settings.setdefault(key, []).append(value.strip())
        elif settings:
            raise ProgramError(f"{path}: unknown setting line {line!r}")
        else:
            description.append(body)
    if not description:
        raise ProgramError(f"{path}: the first line must describe the program")
    return settings


def run_in_cpython(name, source, logged_names, interrupts=(), chip=None):
    calls = []
    handlers = {}

    def recorder(function_name):
        def record(*args):
            calls.append(f"{function_name}({', '.join(logged_text(a) for a in args)})")
            return 0
        return record

    names = dict(INT_TYPES)
    names.update(const=Subscriptable("const"), Callable=Subscriptable("Callable"), ptr=Subscriptable("ptr"))
    install_modules(names)
    if chip is not None:
        install_chip(chip, names)
    namespace = {"__name__": "__tevko_program__", "inline": inline, "warning": warning,
                 "interrupt": interrupt_decorator(handlers), **names}
    for logged in ["check"] + logged_names:
        namespace[logged] = recorder(logged)

    def user_code(exception_type):
        user = [v for v in namespace.values()
                if isinstance(v, type) and issubclass(v, BaseException) and v.__module__ == "__tevko_program__"]
        if exception_type in user:
            return 32 + user.index(exception_type)
        if exception_type in BUILTIN_CODES:
            return BUILTIN_CODES[exception_type]
        return None

    stdout = io.StringIO()
    outcome = "returned"
    with contextlib.redirect_stdout(stdout):
        try:
            exec(compile(source, name, "exec"), namespace)
            if callable(namespace.get("main")):
                namespace["main"]()
            for vector in interrupts:
                if vector not in handlers:
                    raise ProgramError(f"{name}: no handler for interrupt vector {vector}")
                handlers[vector]()
        except ProgramError:
            raise
        except BaseException as error:  # the program's own uncaught exception
            code = user_code(type(error))
            if code is None:
                raise ProgramError(f"{name}: uncaught {type(error).__name__}: {error}") from error
            outcome = f"unhandled {code}"
    return outcome, calls, stdout.getvalue()


def expected_by_hand(path, settings):
    outcome = settings.get("outcome", ["returned"])
    if len(outcome) != 1:
        raise ProgramError(f"{path}: give one outcome")
    output = "".join(ast.literal_eval(v) for v in settings.get("output", []))
    return outcome[0], settings.get("call", []), output


def c_string(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0x100:
            out.append("\\%03o" % code)
        else:
            raise ProgramError(f"character {ch!r} outside one byte in an expected text")
    return '"' + "".join(out) + '"'


def entry(file_name):
    path = os.path.join(PROGRAMS, file_name)
    with open(path, encoding="utf-8") as f:
        source = f.read()
    settings = read_header(file_name, source)
    by_hand = settings.get("cpython", ["yes"]) == ["no"]
    if not by_hand and HAND_ONLY & settings.keys():
        raise ProgramError(f"{file_name}: outcome, call and output are given by hand only with 'cpython: no'")
    logged = " ".join(settings.get("logged", [])).split()
    interrupts = [int(v, 0) for v in " ".join(settings.get("interrupts", [])).split()]
    if by_hand:
        outcome, calls, output = expected_by_hand(file_name, settings)
    else:
        outcome, calls, output = run_in_cpython(file_name, source, logged, interrupts)
    if ")tevko\"" in source:
        raise ProgramError(f"{file_name}: the source may not contain )tevko\"")
    registers = []
    for item in " ".join(settings.get("registers", [])).split():
        address, _, byte = item.partition("=")
        registers.append((int(address, 0), int(byte, 0)))

    lines = ["    {"]
    lines.append(f"        .name = {c_string(file_name)},")
    lines.append(f'        .source = R"tevko({source})tevko",')
    lines.append(f"        .arch = {c_string(' '.join(settings.get('arch', [])))},")
    lines.append(f"        .target = {c_string(' '.join(settings.get('target', [])))},")
    lines.append(f"        .library = {'true' if settings.get('library', ['no']) == ['yes'] else 'false'},")
    lines.append("        .interrupts = {" + ", ".join(str(v) for v in interrupts) + "},")
    lines.append("        .registers = {" + ", ".join("{%#x, %#x}" % r for r in registers) + "},")
    lines.append(f"        .outcome = {c_string(outcome)},")
    lines.append("        .calls = {" + ", ".join(c_string(c) for c in calls) + "},")
    lines.append(f"        .output = {c_string(output)},")
    lines.append(f"        .fromCPython = {'false' if by_hand else 'true'},")
    lines.append("    },")
    return "\n".join(lines)


def render():
    names = sorted(n for n in os.listdir(PROGRAMS) if n.endswith(".py"))
    head = (
        "// Generated by tests/irgen/cpython_expected.py from tests/irgen/programs/*.py: do not edit.\n"
        "// After changing a program, run: python3 tests/irgen/cpython_expected.py\n"
    )
    return head + "".join(entry(n) + "\n" for n in names)


def render_examples():
    head = (
        "// Generated by tests/irgen/cpython_expected.py from examples/*/main.py: do not edit.\n"
        "// What CPython prints for each example, by example name.\n"
    )
    lines = []
    for name in EXAMPLES:
        path = os.path.join(EXAMPLES_DIR, name, "main.py")
        with open(path, encoding="utf-8") as f:
            source = f.read()
        outcome, _, output = run_in_cpython(f"examples/{name}/main.py", source, [], chip=EXAMPLE_CHIP)
        if outcome != "returned":
            raise ProgramError(f"examples/{name}/main.py ends with {outcome} in CPython")
        lines.append(f"    {{{c_string(name)}, {c_string(output)}}},\n")
    return head + "".join(lines)


def main():
    try:
        outputs = [(OUTPUT, render()), (EXAMPLES_OUTPUT, render_examples())]
    except ProgramError as error:
        sys.stderr.write(f"cpython_expected: {error}\n")
        return 1
    if "--check" in sys.argv[1:]:
        for path, text in outputs:
            with open(path, encoding="utf-8") as f:
                if f.read() != text:
                    sys.stderr.write(f"cpython_expected: {os.path.basename(path)} is stale; rerun the script\n")
                    return 1
        return 0
    for path, text in outputs:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
