"""Compiles every form of a very long expression in every place an expression
can stand, and checks that each is refused with exit status 1, the exact
error line at the expression's line, a short excerpt, and no output file;
and that the deepest expression the generator takes compiles.

    deep_expressions.py TEVKOC [TERMS]

Prints "<form> <place>: ok" per case in table order, or what went wrong, and
"<n> cases ok" at the end; a mismatch fails."""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

tevkoc = os.path.abspath(sys.argv[1])
terms = int(sys.argv[2]) if len(sys.argv) > 2 else 100000

TOO_DEEP = "RecursionError: expression is nested too deeply (more than 1000 levels); split it into smaller expressions"
BRACKETS = re.compile(r"\d+: error: SyntaxError: (Expected function definition, import, or valid statement\. "
                      r"Original error: )?Too deeply nested: more than 200 levels of brackets, "
                      r"operators or blocks; split the code into smaller parts$")


def chain(operator, operand="1"):
    return (" " + operator + " ").join([operand] * terms)


# Each form: its expression, who refuses it (the generator, past its depth
# limit, or the parser, past its limit of brackets and right-associative
# operators), and the places where another refusal comes first, with its
# message.
NOT_A_NUMBER = "CompileError: argument 'v' of 'f' is a number (int); got a string"
NOT_CALLABLE = ("CompileError: only a name, a method or an array element can be called; assign the callable "
                "to a name first, as in f = ...; f()")
FORMS = [(name, chain(op), "generator", {}) for name, op in [
    ("add", "+"), ("sub", "-"), ("mul", "*"), ("truediv", "/"), ("floordiv", "//"), ("mod", "%"),
    ("lshift", "<<"), ("rshift", ">>"), ("and", "&"), ("or", "|"), ("xor", "^"),
    ("less", "<"), ("less-equal", "<="), ("equal", "=="), ("not-equal", "!="), ("greater", ">"),
    ("greater-equal", ">="), ("is", "is"), ("in", "in"),
    ("logical-and", "and"), ("logical-or", "or")]]
FORMS += [("variables", chain("+", "v"), "generator", {}),
          ("string", chain("+", "'a'"), "generator", {}),
          ("power", chain("**"), "parser", {}),
          ("nested-calls", "f(" * terms + "1" + ")" * terms, "parser", {}),
          # An f-string whose interpolation is the chain, a chain of
          # f-strings, and a chain of f-strings each holding another.
          ("fstring-interpolation", 'f"{' + chain("+") + '}"', "generator", {"call-argument": NOT_A_NUMBER}),
          ("fstring-chain", chain("+", "f'{v}'"), "generator", {}),
          ("nested-fstrings", chain("+", "f'{f\"a\"}{v}'"), "generator", {}),
          # Suffixes chain without brackets around them.
          ("call-chain", "f" + "(1)" * terms, "generator", {place: NOT_CALLABLE for place in [
              "top-level", "function", "return", "print", "call-argument"]}),
          ("member-chain", "v" + ".x" * terms, "generator", {}),
          ("index-chain", "v" + "[0]" * terms, "generator", {})]

HEAD = "def f(v: int) -> int:\n    return v\n\n\nv: int = 1\n"
# Each place: the program around the expression E, and its line.
PLACES = [
    ("top-level", HEAD + "x = E\n", 6),
    ("function", HEAD + "def g():\n    x = E\n\n\ng()\n", 7),
    ("class-attribute", HEAD + "class C:\n    x = E\n\n\nc = C()\n", 7),
    ("return", HEAD + "def g() -> int:\n    return E\n\n\ng()\n", 7),
    ("print", HEAD + "print(E)\n", 6),
    ("call-argument", HEAD + "f(E)\n", 6),
]


# At the limit: an expression of exactly as many levels as the generator
# takes is compiled (each of its levels on the native stack at once, so every
# build, sanitized ones included, must have room for them), and one level
# more is refused. The levels of each form, its operands counted.
LIMIT = 1000
AT_LIMIT = [("add", lambda n: " + ".join(["1"] * n)),
            ("logical-or", lambda n: " or ".join(["v"] * n)),
            ("less", lambda n: " < ".join(["1"] * n)),
            ("string", lambda n: " + ".join(["'a'"] * n)),
            ("member-chain", lambda n: "v" + ".x" * (n - 1)),
            ("index-chain", lambda n: "v" + "[0]" * (n - 1))]
LIMIT_PLACES = [place for place in PLACES if place[0] in ("top-level", "function")]
# A member of a number is refused once every level is on the stack: the
# chain at the limit reaches its innermost `v.x` as an accepted one would.
NOT_A_MEMBER = "CompileError: 'x' is not a member of a numeric value"
REFUSED_AT_LIMIT = {"member-chain": NOT_A_MEMBER}


def run(case):
    form, expression, refuser, others, place, program, line = case
    if refuser == "accepted":
        return run_accepted(form, expression, place, program)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "main.py"), "w", encoding="utf-8") as out:
            out.write(program.replace("E", expression))
        proc = subprocess.run([tevkoc, "main.py", "--emit-ir", "out.mir"], cwd=work,
                              capture_output=True, text=True)
        left = sorted(os.listdir(work))
    header = proc.stderr.splitlines()[0] if proc.stderr else ""
    problems = []
    if proc.returncode != 1:
        problems.append(f"exit status {proc.returncode}, expected 1")
    prefix = f"main.py:{line}:"
    if place in others:
        if header != f"{prefix}1: error: {others[place]}":
            problems.append(f"error line {header!r}")
    elif refuser == "parser":
        if not (header.startswith(prefix) and BRACKETS.search(header[len(prefix):])):
            problems.append(f"error line {header!r}")
    elif header != f"{prefix}1: error: {TOO_DEEP}":
        problems.append(f"error line {header!r}")
    # The excerpt shows a window of the line, not the whole line.
    if len(proc.stderr) > 2000:
        problems.append(f"{len(proc.stderr)} characters on standard error")
    if left != ["main.py"]:
        problems.append(f"the folder holds {left}")
    return f"{form} {place}: " + ("ok" if not problems else "failed"), problems


def run_accepted(form, expression, place, program):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "main.py"), "w", encoding="utf-8") as out:
            out.write(program.replace("E", expression))
        proc = subprocess.run([tevkoc, "main.py", "--emit-ir", "out.mir"], cwd=work,
                              capture_output=True, text=True)
        made = os.path.exists(os.path.join(work, "out.mir"))
    problems = []
    if proc.returncode != 0 or not made:
        problems.append(f"exit status {proc.returncode}, expected 0: {proc.stderr[:300]!r}")
    return f"{form} {place} at the limit: " + ("ok" if not problems else "failed"), problems


cases = [(form, expression, refuser, others, place, program, line)
         for form, expression, refuser, others in FORMS for place, program, line in PLACES]
# The element of a comprehension is copied once per value, name by name; a
# generator's body is rewritten into a class before any lowering.
cases.append(("add", chain("+") + " + i", "generator", {}, "comprehension-element",
              HEAD + "def g():\n    xs: uint8[2] = [E for i in range(2)]\n\n\ng()\n", 7))
cases += [(form, expression, "generator", {}, "generator-body",
           HEAD + "def g():\n    while True:\n        yield E\n", 8)
          for form, expression in [("add", chain("+")), ("logical-or", chain("or", "v")), ("member-chain", "v" + ".x" * terms)]]
for form, make in AT_LIMIT:
    for place, program, line in LIMIT_PLACES:
        if form in REFUSED_AT_LIMIT:
            cases.append((form + " at the limit", make(LIMIT), "generator", {place: REFUSED_AT_LIMIT[form]}, place,
                          program, line))
        else:
            cases.append((form, make(LIMIT), "accepted", {}, place, program, line))
        cases.append((form + " past the limit", make(LIMIT + 1), "generator", {}, place, program, line))
failed = False
with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
    for summary, problems in pool.map(run, cases):
        print(summary)
        for problem in problems:
            failed = True
            print(f"  {problem}")
if not failed:
    print(f"{len(cases)} cases ok")
sys.exit(1 if failed else 0)
