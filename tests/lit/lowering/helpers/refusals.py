"""Compiles each program of a refusal table and compares the first line of
standard error, and the exit status 1, with what the table expects.

    refusals.py <tevkoc> <table.py> <scratch dir> [-I <dir>]

The table module defines CASES: (name, source, extra arguments, expected
first stderr line). Prints one line per mismatch and exits 1 when any."""
import os
import runpy
import subprocess
import sys

tevkoc, table, scratch = sys.argv[1:4]
extra = sys.argv[4:]
cases = runpy.run_path(table)["CASES"]
os.makedirs(scratch, exist_ok=True)
env = dict(os.environ, TEVKO_NO_OPT="1")
failures = 0
for name, source, args, expected in cases:
    folder = os.path.join(scratch, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "main.py"), "w", encoding="utf-8") as f:
        f.write(source)
    run = subprocess.run([tevkoc, "main.py", *args, *extra, "--emit-ir", "out.mir"], cwd=folder,
                         env=env, capture_output=True, text=True)
    first = run.stderr.splitlines()[0] if run.stderr else ""
    if run.returncode != 1 or first != expected:
        failures += 1
        print(f"{name}: exit {run.returncode}\n  expected: {expected}\n  got:      {first}")
print(f"{len(cases) - failures} of {len(cases)} refusals as expected")
sys.exit(1 if failures else 0)
