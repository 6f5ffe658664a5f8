"""Prints the instructions of a .mir file one per line as compact JSON
(decoded, so text reads as written), each prefixed with its function's name.
With --no-dbg the line markers are left out."""
import json
import sys

args = [a for a in sys.argv[1:] if not a.startswith("--")]
skip_dbg = "--no-dbg" in sys.argv
with open(args[0], encoding="ascii") as f:
    program = json.load(f)
for fn in program["functions"]:
    for ins in fn["body"]:
        if skip_dbg and ins["$t"] == "dbg":
            continue
        print(fn["name"], json.dumps(ins, separators=(",", ":"), ensure_ascii=False))
