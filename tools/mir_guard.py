#!/usr/bin/env python3
"""Output guard: compiles every program the project holds and records a hash
of what each compile produced, so a change meant to leave the output alone
(a new data model, a faster pass) can be checked to be byte-identical.

    python3 tools/mir_guard.py record tools/mir_hashes.txt   # after a build
    python3 tools/mir_guard.py check  tools/mir_hashes.txt   # exit 1 on any difference

Programs: every .py under tests/ and examples/ (helper modules and chip
modules included: a module that is not a program is recorded with its
refusal), and the benchmark's whole-compile programs at one small size.
Each is compiled from its own folder with the test fixtures on the search
path, with the target and architecture its "# target:" / "# arch:" header
gives, optimised and unoptimised (TEVKO_NO_OPT=1). A compile that writes a
.mir is recorded by the hash of the file; one that fails, by the hash of its
exit status and its error output, with the file paths taken out.
"""

import argparse
import concurrent.futures
import hashlib
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
HEADER = re.compile(r"^# (target|arch): *(\S+)", re.MULTILINE)


def programs():
    found = []
    for top in ("tests", "examples"):
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("out",))
            found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".py")]
    return found


def bench_programs(workdir):
    """The whole-compile benchmark's source forms at a small size."""
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import whole_compile  # noqa: E402 (the bench's own generator)
    text = whole_compile.generate(whole_compile.FORMS, 20_000)
    path = os.path.join(workdir, "bench_forms.py")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return [path]


def compile_one(tevkoc, path, optimise):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            head = f.read(4096)
    except OSError as e:
        return f"unreadable {e.errno}"
    args = [tevkoc, os.path.basename(path), "-I", FIXTURES]
    for key, value in HEADER.findall(head):
        args += ["--" + key, value]
    env = dict(os.environ)
    env.pop("TEVKO_NO_OPT", None)
    if not optimise:
        env["TEVKO_NO_OPT"] = "1"
    with tempfile.TemporaryDirectory() as out:
        mir = os.path.join(out, "out.mir")
        run = subprocess.run(args + ["--emit-ir", mir], cwd=os.path.dirname(path), env=env,
                             capture_output=True, timeout=120)
        if run.returncode == 0 and os.path.exists(mir):
            with open(mir, "rb") as f:
                return "mir " + hashlib.sha256(f.read()).hexdigest()
        # stdout carries phase timings; the refusal is what stderr says.
        text = run.stderr.decode("utf-8", "replace")
        text = text.replace(os.path.dirname(path), "<dir>").replace(out, "<out>")
        return f"refused {run.returncode} " + hashlib.sha256(text.encode()).hexdigest()


def outcomes(tevkoc, jobs):
    with tempfile.TemporaryDirectory() as workdir:
        paths = programs() + bench_programs(workdir)
        work = [(p, opt) for p in paths for opt in (False, True)]
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda w: compile_one(tevkoc, *w), work))
        names = [os.path.relpath(p, ROOT) if not p.startswith(workdir) else "bench:" + os.path.basename(p)
                 for p, _ in work]
        return {f"{n} {'opt' if o else 'noopt'}": r for n, (_, o), r in zip(names, work, results)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["record", "check"])
    parser.add_argument("file")
    parser.add_argument("--tevkoc", default=os.path.join(ROOT, "build", "bin", "tevkoc"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    a = parser.parse_args()
    now = outcomes(os.path.abspath(a.tevkoc), a.jobs)
    if a.mode == "record":
        with open(a.file, "w", encoding="utf-8") as f:
            f.writelines(f"{k}\t{v}\n" for k, v in sorted(now.items()))
        print(f"recorded {len(now)} compiles")
        return 0
    before = {}
    with open(a.file, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            before[key] = value
    differ = sorted(k for k in set(before) | set(now) if before.get(k) != now.get(k))
    for k in differ:
        print(f"differs: {k}: {before.get(k, 'absent')} -> {now.get(k, 'absent')}")
    print(f"{len(now) - len(differ)} same, {len(differ)} different")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
