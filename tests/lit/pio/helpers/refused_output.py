"""Compiles INPUT_DIR/main.py (beside the other files of INPUT_DIR) to PIO
text twice, in a fresh folder and in one holding an earlier out.pio, expecting
a refusal: exit status 1, and the output left exactly as it was (absent, or
the earlier file) with nothing else written. Prints the diagnostic for
FileCheck.

    refused_output.py TEVKOC INPUT_DIR [TEVKOC ARGS...]"""
import os
import shutil
import subprocess
import sys
import tempfile

tevkoc, source_dir, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
EARLIER = b"; an earlier program\n"
failures = []
first_line = None

for earlier in (False, True):
    with tempfile.TemporaryDirectory() as work:
        for name in os.listdir(source_dir):
            shutil.copy(os.path.join(source_dir, name), work)
        if earlier:
            with open(os.path.join(work, "out.pio"), "wb") as f:
                f.write(EARLIER)
        before = sorted(os.listdir(work))
        proc = subprocess.run([tevkoc, "main.py", "--arch", "pio", "-o", "out.pio", *extra], cwd=work,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        where = "with an earlier output" if earlier else "in a fresh folder"
        if proc.returncode != 1:
            failures.append(f"{where}: exit status {proc.returncode}, expected 1")
        if sorted(os.listdir(work)) != before:
            failures.append(f"{where}: the folder holds {sorted(os.listdir(work))}, expected {before}")
        if earlier:
            with open(os.path.join(work, "out.pio"), "rb") as f:
                if f.read() != EARLIER:
                    failures.append(f"{where}: out.pio was changed")
        line = proc.stderr.splitlines()[0] if proc.stderr else ""
        if first_line is not None and line != first_line:
            failures.append(f"{where}: a different diagnostic: {line}")
        first_line = line

for failure in failures:
    sys.stderr.write(f"refused_output: {failure}\n")
print(first_line)
# The excerpt under it, for the checks that follow the line.
for line in proc.stderr.splitlines()[1:]:
    print(line)
sys.exit(1 if failures else 0)
