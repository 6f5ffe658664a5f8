"""Compiles each program of a table and checks that the compiler refuses it
with exit status 1 and exactly the expected error line on standard error.

    expect_refusals.py TEVKOC TABLE [COMPILER ARGS...]

TABLE holds blocks separated by lines "----": the program, then a line
"=> " followed by the expected error line. Prints "ok <n>" per program and
"all refused as expected" at the end; a mismatch is reported and fails."""
import os
import subprocess
import sys
import tempfile

tevkoc, table, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(table, encoding="utf-8") as f:
    blocks = f.read().split("----\n")
failed = False
with tempfile.TemporaryDirectory() as work:
    for n, block in enumerate(b for b in blocks if b.strip()):
        program, _, expected = block.rpartition("=> ")
        expected = expected.rstrip("\n")
        with open(os.path.join(work, "main.py"), "w", encoding="utf-8") as out:
            out.write(program)
        run = subprocess.run([tevkoc, "main.py", "--emit-ir", "out.mir", *extra], cwd=work,
                             capture_output=True, text=True)
        lines = run.stderr.splitlines()
        if run.returncode != 1 or expected not in lines:
            failed = True
            print(f"program {n}:\n{program}exit {run.returncode}, stderr:\n{run.stderr}expected: {expected}")
        else:
            print(f"ok {n}")
if failed:
    sys.exit(1)
print("all refused as expected")
