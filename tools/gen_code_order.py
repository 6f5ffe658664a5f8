#!/usr/bin/env python3
"""Writes src/cli/tevkoc.order: the functions an ordinary compile runs, most
widely run first, for the linker to place side by side at the start of the
tevkoc binary's code.

The kernel maps a program's code in blocks of 64 KB around each page it
touches, so a compile that runs a few hundred functions scattered over the
whole binary keeps nearly all of it resident (4.4 MB); placed together they
take about a third of that, and each block mapped also saves page faults.

The corpus is every program a user's compile looks like: the bench's source
forms (bench/whole_compile.py: module constants, globals, registers,
functions, arithmetic, branches, loops, calls, classes), the examples, and the
lit test programs that compile as they are (those refused are left out: error
paths are rare). Each runs under callgrind. What the compile of the plain
forms runs comes first, since most of every program is made of them; then the
rest, each part by the number of programs that ran it, so that code many
compiles need sits before code only a few need. Functions no program ran stay where the linker puts them, after
these. A stale list costs only memory, never correctness: renamed or new
functions simply land among the rarely run ones.

Run from the repository root after building a Release tevkoc (needs valgrind):
  python3 tools/gen_code_order.py --tevkoc build-bench/bin/tevkoc
"""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "bench"))
import whole_compile  # noqa: E402  (the bench's source forms)

BENCH_SIZE = 60_000


def corpus(workdir):
    """(directory, file, extra options) of every program to run."""
    jobs = []
    bench = os.path.join(workdir, "bench_forms.py")
    with open(bench, "w", encoding="utf-8") as f:
        f.write(whole_compile.generate(whole_compile.FORMS, BENCH_SIZE))
    jobs.append((workdir, "bench_forms.py", ["--arch", "avr"]))
    for name in sorted(os.listdir(os.path.join(ROOT, "examples"))):
        directory = os.path.join(ROOT, "examples", name)
        if os.path.isfile(os.path.join(directory, "main.py")):
            jobs.append((directory, "main.py", ["-I", "../lib", "--target", "atmega328p"]))
    for base, _, files in sorted(os.walk(os.path.join(ROOT, "tests", "lit"))):
        if "helpers" in base.split(os.sep):
            continue
        for name in sorted(files):
            if name.endswith(".py"):
                jobs.append((base, name, ["--arch", "avr"]))
    return jobs


def compiles(tevkoc, job, out):
    directory, name, options = job
    command = [tevkoc, name, *options, "--emit-ir", out]
    return subprocess.run(command, cwd=directory, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


# A function line ("fn=") or a callee line ("cfn="); with name compression a
# name is spelled once, at its first mention in either, then given by number.
FN = re.compile(r"^(c?fn)=(?:\((\d+)\))?\s*(.*)$")


def functions_run(tevkoc, job, workdir, index):
    """The names of the functions one compile ran, or None if it fails."""
    out = os.path.join(workdir, f"out{index}.mir")
    if not compiles(tevkoc, job, out):
        return None
    profile = os.path.join(workdir, f"cg{index}.out")
    directory, name, options = job
    # Without the tunable the compiler starts itself again, outside valgrind's view.
    env = dict(os.environ, GLIBC_TUNABLES="glibc.malloc.hugetlb=0")
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}",
                    tevkoc, name, *options, "--emit-ir", out],
                   cwd=directory, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    names, ids = set(), {}
    with open(profile, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = FN.match(line)
            if not m:
                continue
            kind, ident, text = m.group(1), m.group(2), m.group(3).strip()
            if ident is not None:
                if text:
                    ids[ident] = text
                text = ids.get(ident, "")
            if kind != "fn":
                continue
            # A recursion level ("f'2") is the same function.
            text = re.sub(r"'\d+$", "", text)
            # Valgrind's own entries ("(below main)", "0x...") are no symbols.
            if text and " " not in text and not text.startswith("0x"):
                names.add(text)
    os.remove(profile)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tevkoc", default=os.path.join(ROOT, "build-bench", "bin", "tevkoc"))
    parser.add_argument("--out", default=os.path.join(ROOT, "src", "cli", "tevkoc.order"))
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    tevkoc = os.path.abspath(args.tevkoc)

    counts = collections.Counter()
    runs = 0
    with tempfile.TemporaryDirectory(prefix="tevko-order-") as workdir:
        jobs = corpus(workdir)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda ij: functions_run(tevkoc, ij[1], workdir, ij[0]),
                                    enumerate(jobs)))
    plain = results[0]
    if plain is None:
        sys.exit("tevkoc refuses the bench's plain forms; build a working Release tevkoc first")
    for names in results:
        if names is not None:
            runs += 1
            counts.update(names)
    # The plain forms' code first, each part most widely run first; names
    # break ties so the file is stable.
    order = sorted(counts, key=lambda n: (n not in plain, -counts[n], n))
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("".join(n + "\n" for n in order))
    print(f"{len(order)} functions from {runs} compiles written to {os.path.relpath(args.out, ROOT)}")


if __name__ == "__main__":
    main()
