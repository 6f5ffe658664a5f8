"""One generated program checked: CPython's run against the test
interpreter's (run_program, both builds). The program passes when both
builds end and print as CPython does, or when both refuse it with an error."""

import json
import re
import os
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "irgen"))
import cpython_expected  # noqa: E402  (the differential table's CPython stand-ins)

CPYTHON_SECONDS = 10
RUNNER_SECONDS = 60


class Verdict:
    """`kind` is "pass", "refused" (both builds refuse: a pass) or a short
    name of the failure, the same for every program that fails the same
    way; `detail` says more."""

    def __init__(self, kind, detail=""):
        self.kind = kind
        self.detail = detail

    @property
    def failed(self):
        return self.kind not in ("pass", "refused")


def _timeout(_signum, _frame):
    raise TimeoutError("CPython did not finish")


def run_cpython(source):
    """(outcome, printed text), or raises cpython_expected.ProgramError."""
    previous = signal.signal(signal.SIGALRM, _timeout)
    signal.alarm(CPYTHON_SECONDS)
    try:
        outcome, _, output = cpython_expected.run_in_cpython("generated.py", source, [])
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)
    return outcome, output


def run_runner(runner, source):
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False, encoding="utf-8") as f:
        f.write(source)
        path = f.name
    try:
        done = subprocess.run([runner, "--library", "--json", path], capture_output=True, text=True,
                              timeout=RUNNER_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "run_program did not finish"
    finally:
        os.unlink(path)
    try:
        return json.loads(done.stdout), ""
    except json.JSONDecodeError:
        return None, f"run_program crashed (status {done.returncode}): {done.stderr.strip()[-400:]}"


def check(runner, source):
    try:
        outcome, output = run_cpython(source)
    except (cpython_expected.ProgramError, TimeoutError, SyntaxError) as error:
        return Verdict("cpython fails", str(error))
    if outcome != "returned":
        # Generated programs catch every error they raise.
        return Verdict("cpython fails", f"CPython ends with {outcome}")
    report, trouble = run_runner(runner, source)
    if report is None:
        return Verdict("crash", trouble)
    unopt, opt = report["unoptimised"], report["optimised"]
    if report["problems"]:
        first = report["problems"][0].splitlines()[0]
        return Verdict(_problem_kind(first), "\n".join(report["problems"]))
    if "refused" in unopt and "refused" in opt:
        return Verdict("refused", unopt["refused"])
    for name, mode in (("unoptimised", unopt), ("optimised", opt)):
        if "refused" in mode:
            return Verdict(f"only the {name} build refuses", mode["refused"])
    for name, mode in (("unoptimised", unopt), ("optimised", opt)):
        if mode["outcome"] != outcome:
            return Verdict(f"{name} outcome differs", f"CPython {outcome}, {name} {mode['outcome']}")
    for name, mode in (("unoptimised", unopt), ("optimised", opt)):
        if mode["output"] != output:
            return Verdict(f"{name} output differs", _diff(output, mode["output"]))
    return Verdict("pass")


def _diff(expected, got):
    a, b = expected.splitlines(), got.splitlines()
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else "<none>"
        y = b[i] if i < len(b) else "<none>"
        if x != y:
            return f"line {i + 1}: CPython {x!r}, interpreter {y!r}"
    return "the texts differ in their line ends"


def _problem_kind(text):
    """A problem's text without its names and numbers, for grouping."""
    text = re.sub(r"\(in .*", "", text)
    text = re.sub(r"'[^']*'|\"[^\"]*\"", "_", text)
    text = re.sub(r"0x[0-9a-f]+|\d+", "N", text)
    return "problem: " + text[:90].strip()
