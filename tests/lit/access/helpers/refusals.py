"""Compiles every program of the refusal table (the Inputs files named in
PROGRAMS) and prints the first line of each one's error output, in order;
each compile must fail with exit status 1."""
import os
import subprocess
import sys
import tempfile

PROGRAMS = ["bit_range.py", "bit_runtime.py", "index_range.py", "slice_name.py", "slice_step.py",
            "string_index.py", "string_range.py"]

compiler, inputs = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as out:
    for program in PROGRAMS:
        run = subprocess.run([compiler, program, "--emit-ir", os.path.join(out, "x.mir")], cwd=inputs,
                             capture_output=True, text=True)
        lines = run.stderr.splitlines()
        print(lines[0] if lines else "", f"(exit {run.returncode})" if run.returncode != 1 else "", sep="")
