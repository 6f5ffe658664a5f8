#!/usr/bin/env python3
"""Whole-compile comparison: tevkoc --emit-ir as a whole process against
CPython's compile() of the same text, on generated programs of growing size.

Programs are built from a table of source forms (module constants, registers,
functions with parameters, arithmetic, branches, loops, calls, classes). Each
form is first compiled alone in a small sample; forms the current compiler
refuses are skipped and listed, so richer forms switch themselves on as the
generator grows. To measure a new kind of source, add a row to FORMS.

For each size the script prints the best wall time of each compiler over
several runs, their ratio, tevkoc's peak RSS per source byte, its minor page
faults and its per-phase times; then the front end alone ("Lexical & Syntax
Analysis" against ast.parse) on a ~375 KB program, and how the time grows from
the smallest to the largest size. Last, a table per program shape (long
call chains, classes, loops over arrays and lists, many globals, deep
control flow) at 0.4, 1.5 and 6 MB, each against its targets. In a shape,
every unit's function calls the previous unit's, so the whole program is
reachable from main and reaches the .mir.
"""

import argparse
import ast
import math
import os
import subprocess
import sys
import tempfile
import time

# ---------------------------------------------------------------------------
# Source forms. Each row: (name, what it exercises, text of unit i). A unit
# defines only names ending in its index, so units never collide.
# ---------------------------------------------------------------------------


def _module_constant(i):
    return f"K{i}: int = const({i % 997})\n"


def _module_global(i):
    return f"g{i}: uint8 = {i % 256}\n"


def _register(i):
    return f"REG{i}: ptr[uint8] = ptr(0x{0x20 + i % 64:x})\n"


def _empty_function(i):
    return f"\n\ndef e{i}():\n    pass\n"


def _docstring_function(i):
    return f'\n\ndef d{i}():\n    """Does nothing, number {i}."""\n    pass\n'


def _literal_return(i):
    return f"\n\ndef r{i}() -> uint8:\n    return {i % 256}\n"


def _parameters(i):
    return f"\n\ndef p{i}(a: uint8, b: uint16, c: int8) -> uint8:\n    return {i % 100}\n"


def _arithmetic(i):
    return (f"\n\ndef a{i}(a: uint8, b: uint8) -> uint8:\n"
            f"    x: uint8 = a + b * {i % 7 + 1}\n"
            f"    y: uint16 = (x << 2) - a\n"
            f"    x = (y ^ b) & 0x7f\n"
            f"    return x | {i % 16}\n")


def _branches(i):
    return (f"\n\ndef b{i}(a: uint8) -> uint8:\n"
            f"    if a > {i % 200}:\n"
            f"        return 1\n"
            f"    elif a == {i % 50}:\n"
            f"        return 2\n"
            f"    else:\n"
            f"        return 3\n")


def _loops(i):
    return (f"\n\ndef l{i}(n: uint8) -> uint16:\n"
            f"    total: uint16 = 0\n"
            f"    for k in range(n):\n"
            f"        total += k\n"
            f"    while total > {i % 300 + 10}:\n"
            f"        total -= 7\n"
            f"    return total\n")


def _calls(i):
    return (f"\n\ndef h{i}(a: uint8) -> uint8:\n"
            f"    return a + 1\n"
            f"\n\ndef c{i}(a: uint8) -> uint8:\n"
            f"    return h{i}(a) + h{i}({i % 256})\n")


def _empty_class(i):
    return f"\n\nclass E{i}:\n    pass\n"


def _class(i):
    return (f"\n\nclass C{i}:\n"
            f"    value: uint8\n"
            f"\n"
            f"    def __init__(self, value: uint8):\n"
            f"        self.value = value\n"
            f"\n"
            f"    def get(self) -> uint8:\n"
            f"        return self.value + {i % 256}\n")


FORMS = [
    ("module constant", "annotated const() at module level", _module_constant),
    ("module global", "annotated module variable", _module_global),
    ("register", "ptr[uint8] register address", _register),
    ("empty function", "def with pass", _empty_function),
    ("docstring function", "def with a docstring", _docstring_function),
    ("literal return", "def returning a literal", _literal_return),
    ("parameters", "def with typed parameters", _parameters),
    ("arithmetic", "straight-line arithmetic", _arithmetic),
    ("branches", "if / elif / else", _branches),
    ("loops", "for range and while", _loops),
    ("calls", "calls between functions", _calls),
    ("empty class", "class with pass", _empty_class),
    ("class", "class with a field and methods", _class),
]

# ---------------------------------------------------------------------------
# Program shapes. Each unit i defines link function s{i}, which calls
# s{i-1}, so every unit is reachable from main (unreached functions never
# reach the .mir, which would leave the writer unmeasured).
# ---------------------------------------------------------------------------


def _previous(i):
    return f"s{i - 1}()" if i else "0"


def _shape_call_chain(i):
    # Untyped parameters, typed from their calls.
    call = f"u{i - 1}(a, b) + 1" if i else "a + 1"
    return (f"\n\ndef u{i}(a, b) -> uint16:\n"
            f"    if a > b:\n"
            f"        a = a - b\n"
            f"    while b > 0:\n"
            f"        b = b - 1\n"
            f"    return {call}\n"
            f"\n\ndef s{i}() -> uint16:\n"
            f"    return u{i}({i % 200}, 3)\n")


def _shape_class(i):
    return (f"\n\nclass P{i}:\n"
            f"    def __init__(self, x: uint8, y: uint8):\n"
            f"        self.x: uint8 = x\n"
            f"        self.y: uint8 = y\n"
            f"\n"
            f"    def total(self) -> uint16:\n"
            f"        return self.x + self.y\n"
            f"\n"
            f"    def scaled(self, k: uint8) -> uint16:\n"
            f"        return self.x * k + self.y\n"
            f"\n"
            f"    @property\n"
            f"    def half(self) -> uint8:\n"
            f"        return self.x // 2\n"
            f"\n\ndef s{i}() -> uint16:\n"
            f"    p = P{i}({i % 256}, 3)\n"
            f"    return p.total() + p.scaled(4) + p.half + {_previous(i)}\n")


def _shape_arrays_lists(i):
    return (f"\n\nT{i}: uint8[8] = [1, 2, 3, 4, 5, 6, 7, {i % 256}]\n"
            f"\n\ndef s{i}() -> uint16:\n"
            f"    total: uint16 = {_previous(i)}\n"
            f"    for v in T{i}:\n"
            f"        total += v\n"
            f"    xs: list[uint8] = [1, 2, 3]\n"
            f"    xs.append({i % 256})\n"
            f"    for w in xs:\n"
            f"        total += w\n"
            f"    for k in range(8):\n"
            f"        total += T{i}[k]\n"
            f"    return total\n")


def _shape_globals(i):
    return (f"K{i}: int = const({i % 997})\n"
            f"G{i}: uint16 = {i % 65536}\n"
            f"H{i}: int8 = {-(i % 128)}\n"
            f"m{i} = {i % 200}\n"
            f"\n\ndef s{i}() -> uint16:\n"
            f"    global m{i}\n"
            f"    m{i} = m{i} + 1\n"
            f"    return G{i} + K{i} + m{i} + {_previous(i)}\n")


def _shape_nested_control(i):
    return (f"\n\ndef n{i}(a: uint8) -> uint8:\n"
            f"    r: uint8 = 0\n"
            f"    if a > 1:\n"
            f"        for i in range(a):\n"
            f"            if i & 1:\n"
            f"                while r < 10:\n"
            f"                    if r == {i % 7}:\n"
            f"                        break\n"
            f"                    r += 1\n"
            f"            else:\n"
            f"                if i > 5:\n"
            f"                    r += 2\n"
            f"                elif i > 2:\n"
            f"                    r -= 1\n"
            f"                else:\n"
            f"                    r += 1\n"
            f"    return r\n"
            f"\n\ndef s{i}() -> uint16:\n"
            f"    return n{i}({i % 256}) + {_previous(i)}\n")


SHAPES = [
    ("today's forms", None),  # FORMS, as accepted
    ("call chains", _shape_call_chain),
    ("classes", _shape_class),
    ("arrays, lists", _shape_arrays_lists),
    ("globals", _shape_globals),
    ("nested control", _shape_nested_control),
]
SHAPE_SIZES = [("0.4 MB", 400_000), ("1.5 MB", 1_500_000), ("6 MB", 6_000_000)]


# The type names and const() come from tevko.types, as in a real program;
# without the import const() is an undefined call and ptr() a warning per use.
HEADER = ("# Generated by bench/whole_compile.py.\n"
          "from tevko.types import const, int8, ptr, uint8, uint16\n")
TRAILER = "\n\ndef main():\n    pass\n"

SIZES = [("0.1 MB", 100_000), ("0.4 MB", 400_000), ("1.5 MB", 1_500_000), ("6 MB", 6_000_000)]
FRONT_END_SIZE = 375_000
FRONT_END_PHASE = "Lexical & Syntax Analysis"


def generate_shape(unit, size):
    """Units of one shape until about `size` bytes; main calls the last one."""
    parts = [HEADER]
    length = len(HEADER) + 40
    i = 0
    while length < size:
        text = unit(i)
        parts.append(text)
        length += len(text)
        i += 1
    parts.append(f"\n\ndef main():\n    x: uint16 = s{i - 1}()\n")
    return "".join(parts)


def generate(forms, size):
    """Units of the forms in turn until the text reaches about `size` bytes."""
    parts = [HEADER]
    length = len(HEADER) + len(TRAILER)
    i = 0
    while length < size:
        unit = forms[i % len(forms)][2](i)
        parts.append(unit)
        length += len(unit)
        i += 1
    parts.append(TRAILER)
    return "".join(parts)


# ---------------------------------------------------------------------------
# Running tevkoc
# ---------------------------------------------------------------------------


# A process started from this script inherits the script's own peak memory as
# its starting "maximum resident set size" (Linux carries it over exec), and
# the script holds the generated texts and CPython's compile() results: that
# would be reported as tevkoc's. GNU time starts tevkoc from its own small
# process and reports tevkoc's true peak and faults.
GNU_TIME = "/usr/bin/time"


class Usage:
    """Peak RSS in KB and minor page faults of one tevkoc run."""

    def __init__(self, maxrss_kb, minflt):
        self.ru_maxrss, self.ru_minflt = maxrss_kb, minflt


def run_tevkoc(tevkoc, source_path, workdir, usage_run=True):
    """One whole-process compile. Returns (seconds, usage, exit code, stdout, stderr).

    A usage run goes through GNU time for tevkoc's own peak RSS and faults.
    Its time includes starting GNU time (a few milliseconds here), so timed
    runs (usage_run=False) start tevkoc directly; their usage is not used."""
    out_path = os.path.join(workdir, "out.txt")
    err_path = os.path.join(workdir, "err.txt")
    mir_path = os.path.join(workdir, "out.mir")
    usage_path = os.path.join(workdir, "usage.txt")
    command = [tevkoc, os.path.basename(source_path), "--arch", "avr", "--emit-ir", mir_path]
    timed = usage_run and os.access(GNU_TIME, os.X_OK)
    if timed:
        command = [GNU_TIME, "-f", "%M %R", "-o", usage_path] + command
    # stdout to a file: tevkoc then prints its phase times in plain form.
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        start = time.perf_counter()
        proc = subprocess.Popen(command, cwd=os.path.dirname(source_path), stdout=out, stderr=err)
        _, status, rusage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    usage = Usage(rusage.ru_maxrss, rusage.ru_minflt)
    if timed:
        with open(usage_path, encoding="utf-8", errors="replace") as f:
            fields = f.read().split()
        # On failure GNU time writes a "Command exited ..." line first.
        if len(fields) >= 2 and fields[-2].isdigit() and fields[-1].isdigit():
            usage = Usage(int(fields[-2]), int(fields[-1]))
    with open(out_path, encoding="utf-8", errors="replace") as f:
        stdout = f.read()
    with open(err_path, encoding="utf-8", errors="replace") as f:
        stderr = f.read()
    return seconds, usage, proc.returncode, stdout, stderr


def phase_times(stdout):
    """Phase name -> milliseconds, in the order printed. tevkoc prints whole
    milliseconds, truncated; a time with a fraction is read as well."""
    phases = {}
    for line in stdout.splitlines():
        if line.startswith("[PHASE_END] "):
            name, _, ms = line[len("[PHASE_END] "):].rpartition(" ")
            try:
                phases[name] = float(ms)
            except ValueError:
                pass
    return phases


def fmt_phase(ms):
    return f"{ms:.0f}" if float(ms).is_integer() else f"{ms:.1f}"


def write_source(workdir, text):
    path = os.path.join(workdir, "main.py")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def accepted_forms(tevkoc, workdir):
    """The forms both tevkoc and CPython accept, and the refused ones with the reason."""
    accepted, refused = [], []
    for form in FORMS:
        text = HEADER + form[2](0) + form[2](1) + TRAILER
        try:
            compile(text, "main.py", "exec")
        except SyntaxError as e:
            refused.append((form[0], f"CPython: {e.msg}"))
            continue
        _, _, code, _, stderr = run_tevkoc(tevkoc, write_source(workdir, text), workdir)
        if code == 0:
            accepted.append(form)
        else:
            reason = stderr.strip().splitlines()[0] if stderr.strip() else f"exit {code}"
            refused.append((form[0], reason))
    return accepted, refused


# ---------------------------------------------------------------------------
# Measuring
# ---------------------------------------------------------------------------


def best_cpython(fn, runs):
    best = math.inf
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def measure(tevkoc, workdir, text, runs):
    path = write_source(workdir, text)
    best, best_phases, peak_kb, faults = math.inf, {}, 0, 0
    min_phases = {}
    # One run through GNU time for the peak RSS and faults, then the timed runs.
    _, usage, code, _, stderr = run_tevkoc(tevkoc, path, workdir)
    if code != 0:
        sys.exit(f"tevkoc failed (exit {code}) on a generated program:\n{stderr}")
    peak_kb, faults = usage.ru_maxrss, usage.ru_minflt
    for _ in range(runs):
        seconds, _, code, stdout, stderr = run_tevkoc(tevkoc, path, workdir, usage_run=False)
        if code != 0:
            sys.exit(f"tevkoc failed (exit {code}) on a generated program:\n{stderr}")
        phases = phase_times(stdout)
        for name, ms in phases.items():
            min_phases[name] = min(min_phases.get(name, ms), ms)
        if seconds < best:
            best, best_phases = seconds, phases
    cpy = best_cpython(lambda: compile(text, "main.py", "exec"), runs)
    return {"tevkoc": best, "cpython": cpy, "peak_kb": peak_kb, "faults": faults,
            "phases": best_phases, "min_phases": min_phases}


def fmt_ms(seconds):
    return f"{seconds * 1000:9.1f}"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tevkoc", default=os.path.join(here, "..", "build-bench", "bin", "tevkoc"),
                        help="the tevkoc binary (a Release build)")
    parser.add_argument("--runs", type=int, default=5, help="runs per measurement (best is kept)")
    parser.add_argument("--shapes", default="all",
                        help="comma-separated shape names for the shape table, 'all', or 'none'")
    parser.add_argument("--baseline", metavar="TEVKOC",
                        help="an earlier tevkoc binary measured in the same run, shown beside the "
                             "shape table's figures (before and after a change)")
    parser.add_argument("--keep", metavar="DIR",
                        help="also write the generated programs into DIR (for profiling)")
    args = parser.parse_args()

    tevkoc = os.path.abspath(args.tevkoc)
    if not os.access(tevkoc, os.X_OK):
        sys.exit(f"no tevkoc at {tevkoc}: build it first (make bench)")
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
        if not os.access(args.baseline, os.X_OK):
            sys.exit(f"no tevkoc at {args.baseline}")
    if not os.access(GNU_TIME, os.X_OK):
        print(f"note: no {GNU_TIME}: peak RSS below includes this script's own memory")
    if sys.version_info[:2] != (3, 11):
        print(f"note: CPython {sys.version.split()[0]}, the comparison is meant for 3.11")

    with tempfile.TemporaryDirectory(prefix="tevko-bench-") as workdir:
        forms, refused = accepted_forms(tevkoc, workdir)
        if not forms:
            sys.exit("tevkoc refuses every source form; nothing to measure")
        print(f"\nWhole compile: tevkoc --emit-ir (whole process) vs CPython {sys.version.split()[0]} "
              f"compile(), best of {args.runs}")
        print("forms used:    " + ", ".join(f[0] for f in forms))
        for name, reason in refused:
            print(f"form skipped:  {name} ({reason})")

        rows = []
        for label, size in SIZES:
            text = generate(forms, size)
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                with open(os.path.join(args.keep, f"prog_{label.replace(' ', '')}.py"), "w") as f:
                    f.write(text)
            m = measure(tevkoc, workdir, text, args.runs)
            m["label"], m["bytes"], m["lines"] = label, len(text.encode()), text.count("\n")
            rows.append(m)

        print(f"\n{'size':>7} {'bytes':>9} {'lines':>8} {'tevkoc ms':>9} {'CPython ms':>10} "
              f"{'speed-up':>8} {'RSS MB':>7} {'B/src B':>7} {'faults':>8}")
        for m in rows:
            print(f"{m['label']:>7} {m['bytes']:>9} {m['lines']:>8} {fmt_ms(m['tevkoc'])} "
                  f"{fmt_ms(m['cpython']):>10} {m['cpython'] / m['tevkoc']:>7.2f}x "
                  f"{m['peak_kb'] / 1024:>7.1f} {m['peak_kb'] * 1024 / m['bytes']:>7.1f} "
                  f"{m['faults']:>8}")
        print("targets: speed-up >= 5x from 0.4 MB up; at most 40 B of peak RSS per source byte")

        names = list(rows[-1]["min_phases"])
        print("\nphase times, ms (fastest run of each phase):")
        print(f"{'phase':<34}" + "".join(f"{m['label']:>9}" for m in rows))
        for name in names:
            print(f"{name:<34}" + "".join(f"{fmt_phase(m['min_phases'].get(name, 0)):>9}" for m in rows))
        # Process start, teardown and anything else no phase covers, in the fastest run.
        print(f"{'(outside the phases)':<34}" +
              "".join(f"{round(m['tevkoc'] * 1000 - sum(m['phases'].values())):>9}" for m in rows))

        small, large = rows[0], rows[-1]
        exponent = (math.log(large["tevkoc"] / small["tevkoc"]) /
                    math.log(large["bytes"] / small["bytes"]))
        print(f"\ngrowth {small['label']} -> {large['label']}: size x{large['bytes'] / small['bytes']:.1f}, "
              f"time x{large['tevkoc'] / small['tevkoc']:.1f} (time ~ size^{exponent:.2f}; 1.00 is linear)")
        mid = next((m for m in rows if m["label"] == "0.4 MB"), None)
        if mid is not None:
            print(f"growth {mid['label']} -> {large['label']}: size x{large['bytes'] / mid['bytes']:.1f}, "
                  f"time x{large['tevkoc'] / mid['tevkoc']:.1f} (target: at most x20)")

        text = generate(forms, FRONT_END_SIZE)
        m = measure(tevkoc, workdir, text, args.runs)
        parse_ms = m["min_phases"].get(FRONT_END_PHASE)
        ast_s = best_cpython(lambda: ast.parse(text, "main.py"), args.runs)
        print(f"\nfront end on {len(text.encode())} bytes ({text.count(chr(10))} lines):")
        if parse_ms is None:
            print(f"  no '{FRONT_END_PHASE}' phase time in tevkoc's output")
        elif parse_ms.is_integer():
            # Whole milliseconds, truncated: the phase took between parse_ms
            # and parse_ms + 1, so the ratio is given as that range.
            high = f"{ast_s * 1000 / parse_ms:.1f}x" if parse_ms > 0 else "unbounded"
            print(f"  tevkoc '{FRONT_END_PHASE}' {parse_ms:.0f}-{parse_ms + 1:.0f} ms, CPython ast.parse "
                  f"{ast_s * 1000:.1f} ms: {ast_s * 1000 / (parse_ms + 1):.1f}x to {high} (target: 20x)")
        else:
            ratio = f"{ast_s * 1000 / parse_ms:.1f}x" if parse_ms > 0 else "> (under 1 ms)"
            print(f"  tevkoc '{FRONT_END_PHASE}' {parse_ms:.1f} ms, CPython ast.parse "
                  f"{ast_s * 1000:.1f} ms: {ratio} (target: 20x)")

        shape_table(tevkoc, workdir, forms, args)


def shape_table(tevkoc, workdir, forms, args):
    """Speed, memory and growth per program shape, against the targets."""
    wanted = None if args.shapes == "all" else set(args.shapes.split(","))
    shapes = [s for s in SHAPES if wanted is None or s[0] in wanted]
    if not shapes:
        return
    print(f"\nprogram shapes, best of {args.runs}; targets: speed-up >= 5x, peak RSS <= 40 B/src B at "
          f"0.4 MB and <= 25 from 1.5 MB, time at 6 MB <= 17x time at 0.4 MB")
    before = f" {'before ms':>9} {'speed-up':>8} {'B/src B':>7} " if args.baseline else ""
    if args.baseline:
        print(f"'before' columns: {args.baseline}, measured in the same run")
    print(f"{'shape':<15} {'size':>7} {'bytes':>9} {'mir/src':>7}{before} {'tevkoc ms':>9} {'CPython ms':>10} "
          f"{'speed-up':>8} {'B/src B':>7}  targets")
    for name, unit in shapes:
        rows = []
        for label, size in SHAPE_SIZES:
            text = generate(forms, size) if unit is None else generate_shape(unit, size)
            if args.keep:
                with open(os.path.join(args.keep, f"shape_{name.split()[0].strip(',')}_{label.replace(' ', '')}.py"),
                          "w") as f:
                    f.write(text)
            m = measure(tevkoc, workdir, text, args.runs)
            m["label"], m["bytes"] = label, len(text.encode())
            m["mir"] = os.path.getsize(os.path.join(workdir, "out.mir"))
            if args.baseline:
                m["before"] = measure(args.baseline, workdir, text, args.runs)
            rows.append(m)
        for m in rows:
            rss = m["peak_kb"] * 1024 / m["bytes"]
            speed = m["cpython"] / m["tevkoc"]
            misses = []
            if speed < 5:
                misses.append("speed")
            if rss > (40 if m["label"] == "0.4 MB" else 25):
                misses.append("RSS")
            if m is rows[-1] and m["tevkoc"] > 17 * rows[0]["tevkoc"]:
                misses.append(f"growth x{m['tevkoc'] / rows[0]['tevkoc']:.1f}")
            was = ""
            if "before" in m:
                b = m["before"]
                was = (f" {fmt_ms(b['tevkoc'])} {b['cpython'] / b['tevkoc']:>7.2f}x "
                       f"{b['peak_kb'] * 1024 / m['bytes']:>7.1f} ")
            print(f"{name:<15} {m['label']:>7} {m['bytes']:>9} {m['mir'] / m['bytes']:>7.1f}{was} "
                  f"{fmt_ms(m['tevkoc'])} {fmt_ms(m['cpython']):>10} {speed:>7.2f}x {rss:>7.1f}  "
                  f"{'met' if not misses else 'missed: ' + ', '.join(misses)}")


if __name__ == "__main__":
    main()
