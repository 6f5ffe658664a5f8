#!/usr/bin/env python3
"""Checks that the IR in .mir files is well formed, by the rules of the C++
checker (tests/support/ir/IrChecker.h), applied to every function body:

- labels: each label is defined once; every jump target, BranchOnError label
  and SignalError catch label names a label of the same body, except a
  BranchOnError to "__tevko_unhandled_exn";
- temporaries: on the part of the body reachable from its entry, every read
  of a temporary is preceded on every path by a write of it (the entry block
  starts with nothing written even when a jump leads back to it);
- writes: every operand an instruction writes is a variable, a temporary or
  a memory address, or "none" for a call without a result (inline assembly
  is not checked: its operands are read, written or both);
- inline-expansion markers: each end marker closes the innermost open begin
  marker of the same name; every begin is closed and markers nest, unless
  --allow-open-markers (optimised IR, where an end can vanish with dead code).

Which members an instruction reads, writes or jumps to is taken from the
IR's own kind table, src/ir/Instructions.def.

    check_mir.py [--allow-open-markers] FILE.mir...

Prints one line per problem and exits with 1 when there is any."""
import json
import os
import re
import sys

DEF_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "ir", "Instructions.def")
UNHANDLED = "__tevko_unhandled_exn"
ENDS_RUN = {"jmp", "ret", "sigerr"}


def load_roles():
    roles = {}
    with open(DEF_FILE, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'TEVKO_INSTR\((\w+), "(\w+)"(.*)\)\s*$', line)
            if not m:
                continue
            members = re.findall(r"\((\w+), (\w+), (\w+)\)", m.group(3))
            roles[m.group(2)] = [(name[0].lower() + name[1:], role) for _, name, role in members]
    return roles


ROLES = load_roles()
CONDITIONAL = {tag for tag, members in ROLES.items()
               if any(role == "JumpTarget" for _, role in members) and tag not in ENDS_RUN}


def operands(value):
    if isinstance(value, list):
        for item in value:
            yield from operands(item)
    elif isinstance(value, dict):
        yield value


def temps(ins, wanted):
    for name, role in ROLES[ins["$t"]]:
        if role in wanted and name in ins:
            for v in operands(ins[name]):
                if v.get("$t") == "tmp":
                    yield v["name"]


def reads(ins):
    return temps(ins, {"Read", "ReadWrite"})


def writes(ins):
    return temps(ins, {"Write", "ReadWrite"})


def target(ins):
    for name, role in ROLES[ins["$t"]]:
        if role == "JumpTarget" and name in ins:
            return ins[name]
    return None


def check_labels(fn, body, labels, problems):
    seen = set()
    for i, ins in enumerate(body):
        if ins["$t"] == "lbl":
            if ins["name"] in seen:
                problems.append(f"{fn}: label {ins['name']} is defined more than once")
            seen.add(ins["name"])
            continue
        t = target(ins)
        if t is None or t in labels or (ins["$t"] == "boe" and t == UNHANDLED):
            continue
        problems.append(f"{fn}: instruction {i} ({ins['$t']}) names {t}, which is no label of this body")


def check_temporaries(fn, body, labels, problems):
    if not body:
        return
    starts = [i for i in range(len(body))
              if i == 0 or body[i]["$t"] == "lbl" or body[i - 1]["$t"] in ENDS_RUN | CONDITIONAL]
    block_of = {}
    for b, s in enumerate(starts):
        end = starts[b + 1] if b + 1 < len(starts) else len(body)
        for i in range(s, end):
            block_of[i] = b
    ranges = [(s, starts[b + 1] if b + 1 < len(starts) else len(body)) for b, s in enumerate(starts)]
    succs = []
    for b, (s, e) in enumerate(ranges):
        last = body[e - 1]
        out = []
        if last["$t"] == "jmp" or last["$t"] in CONDITIONAL or last["$t"] == "sigerr":
            t = target(last)
            if t in labels:
                out.append(block_of[labels[t]])
        if last["$t"] not in ENDS_RUN and b + 1 < len(ranges):
            out.append(b + 1)
        succs.append(out)
    reachable, order = {0}, [0]
    preds = {b: [] for b in range(len(ranges))}
    for b in order:
        for s in succs[b]:
            preds[s].append(b)
            if s not in reachable:
                reachable.add(s)
                order.append(s)
    gen = {b: {t for i in range(*ranges[b]) for t in writes(body[i])} for b in reachable}
    everything = set().union(*gen.values()) if gen else set()
    in_sets = {b: (set() if b == 0 else set(everything)) for b in reachable}
    changed = True
    while changed:
        changed = False
        for b in order:
            if b == 0:
                continue
            meet = set(everything)
            for p in preds[b]:
                meet &= in_sets[p] | gen[p]
            if meet != in_sets[b]:
                in_sets[b] = meet
                changed = True
    for b in sorted(reachable):
        written = set(in_sets[b])
        for i in range(*ranges[b]):
            for t in reads(body[i]):
                if t not in written:
                    problems.append(f"{fn}: instruction {i} ({body[i]['$t']}) reads {t}, "
                                    "which is not written on every path from the entry")
                    written.add(t)
            written.update(writes(body[i]))


STORAGE = {"var", "tmp", "mem"}
CALLS = {"call", "icall", "vcall"}


def check_writes(fn, body, problems):
    for i, ins in enumerate(body):
        if ins["$t"] == "asm":
            continue
        for name, role in ROLES[ins["$t"]]:
            if role not in {"Write", "ReadWrite"} or name not in ins:
                continue
            for v in operands(ins[name]):
                kind = v.get("$t")
                if kind in STORAGE or (kind == "none" and ins["$t"] in CALLS):
                    continue
                problems.append(f"{fn}: instruction {i} ({ins['$t']}) writes to {kind}, which is no storage")


def check_markers(fn, body, allow_open, problems):
    open_markers = []
    for i, ins in enumerate(body):
        if ins["$t"] != "imarker":
            continue
        name = ins["funcName"]
        if not ins["isEnd"]:
            open_markers.append((name, i))
            continue
        k = len(open_markers)
        while k > 0 and open_markers[k - 1][0] != name:
            k -= 1
        if k == 0:
            problems.append(f"{fn}: end marker {name} at instruction {i} closes no open begin marker")
            continue
        if not allow_open and k != len(open_markers):
            inner, at = open_markers[-1]
            problems.append(f"{fn}: end marker {name} at instruction {i} closes its begin marker while {inner} "
                            f"(begun at instruction {at}) is still open inside it")
        del open_markers[k - 1:]
    if not allow_open:
        for name, i in open_markers:
            problems.append(f"{fn}: begin marker {name} at instruction {i} is never closed")


def check(program, allow_open):
    problems = []
    for function in program["functions"]:
        fn, body = function["name"], function["body"]
        labels = {}
        for i, ins in enumerate(body):
            if ins["$t"] == "lbl":
                labels.setdefault(ins["name"], i)
        check_labels(fn, body, labels, problems)
        check_temporaries(fn, body, labels, problems)
        check_writes(fn, body, problems)
        check_markers(fn, body, allow_open, problems)
    return problems


def main(argv):
    allow_open = "--allow-open-markers" in argv
    files = [a for a in argv if not a.startswith("--")]
    problems = []
    for path in files:
        with open(path, encoding="ascii") as f:
            problems += check(json.load(f), allow_open)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
