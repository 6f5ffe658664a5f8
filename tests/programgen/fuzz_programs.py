#!/usr/bin/env python3
"""Runs the random program generator over a range of seeds: each program runs
under CPython and under the test interpreter (run_program, both builds); the
two must print the same, or both builds must refuse the program. Prints each
failing seed with what went wrong and a summary grouped by kind of failure;
exits 1 when any seed fails.

    fuzz_programs.py --runner build/tests/run_program --seeds 1:300 [--jobs 6]
                     [--save DIR] [--reduce] [--refusals] [--allow-failures]
                     [--known-failures FILE [--write-known-failures]]

--seeds first:count (or a comma list of seeds); --save writes each failing
program to DIR/seed-<n>.py, with --reduce after shrinking it; --refusals
lists the refusal messages too; --allow-failures reports without failing.
--known-failures names a file of seeds (one a line, '#' comments) that are
expected to fail for faults not mended yet: they do not fail the run, and
those that pass now are listed so the file can shrink;
--write-known-failures rewrites the file with the seeds failing now.
"""
import argparse
import collections
import multiprocessing
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from program_check import check  # noqa: E402
from program_generator import generate  # noqa: E402
from program_reducer import reduce_program  # noqa: E402


def parse_seeds(text):
    if ":" in text:
        first, count = text.split(":")
        return list(range(int(first), int(first) + int(count)))
    return [int(s) for s in text.split(",") if s]


def refusal_group(message):
    """A refusal message with its names and numbers blanked, for grouping."""
    message = re.sub(r"'[^']*'", "'_'", message)
    return re.sub(r"\d+", "N", message)[:100]


def one_seed(job):
    runner, seed, save, reduce = job
    try:
        source = generate(seed)
    except Exception as error:  # a generator fault is a failure too
        return seed, "generator fails", str(error), None
    verdict = check(runner, source)
    if verdict.failed and save:
        if reduce:
            kind = verdict.kind
            source = reduce_program(source, lambda text: check(runner, text).kind == kind)
            verdict = check(runner, source)
        os.makedirs(save, exist_ok=True)
        with open(os.path.join(save, f"seed-{seed}.py"), "w", encoding="utf-8") as f:
            f.write("# " + verdict.kind + "\n")
            for line in verdict.detail.splitlines()[:5]:
                f.write("# " + line + "\n")
            f.write(source)
    return seed, verdict.kind, verdict.detail, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--seeds", default="1:300")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--save")
    parser.add_argument("--reduce", action="store_true")
    parser.add_argument("--refusals", action="store_true")
    parser.add_argument("--allow-failures", action="store_true")
    parser.add_argument("--known-failures")
    parser.add_argument("--write-known-failures", action="store_true")
    args = parser.parse_args()
    known = set()
    if args.known_failures and not args.write_known_failures and os.path.exists(args.known_failures):
        with open(args.known_failures, encoding="utf-8") as f:
            known = {int(line.split("#")[0]) for line in f if line.split("#")[0].strip()}

    seeds = parse_seeds(args.seeds)
    jobs = [(os.path.abspath(args.runner), s, args.save, args.reduce) for s in seeds]
    kinds = collections.Counter()
    refusals = collections.Counter()
    failures = []
    with multiprocessing.Pool(max(1, args.jobs)) as pool:
        for seed, kind, detail, _ in pool.imap_unordered(one_seed, jobs):
            kinds[kind] += 1
            if kind == "refused":
                refusals[refusal_group(detail)] += 1
            elif kind != "pass":
                failures.append((seed, kind, detail))
    failures.sort()
    for seed, kind, detail in failures:
        mark = " (known)" if seed in known else ""
        print(f"seed {seed}{mark}: {kind}: {detail.splitlines()[0] if detail else ''}")
    print(f"{len(seeds)} seeds: " + ", ".join(f"{n} {k}" for k, n in kinds.most_common()))
    if args.refusals:
        for message, n in refusals.most_common():
            print(f"  refused {n}: {message}")
    failing = {seed for seed, _, _ in failures}
    mended = sorted(known & set(seeds) - failing)
    if mended:
        print("known failures that pass now (remove them from the list): " + " ".join(map(str, mended)))
    if args.write_known_failures and args.known_failures:
        with open(args.known_failures, "w", encoding="utf-8") as f:
            f.write("# Seeds of the generated-program test that fail for faults not mended yet.\n")
            f.write("# Rewrite with fuzz_programs.py --known-failures FILE --write-known-failures.\n")
            for seed, kind, _ in failures:
                f.write(f"{seed}  # {kind}\n")
        return 0
    new = failing - known
    if new:
        print(f"{len(new)} seeds fail that are not known failures")
    return 1 if new and not args.allow_failures else 0


if __name__ == "__main__":
    sys.exit(main())
