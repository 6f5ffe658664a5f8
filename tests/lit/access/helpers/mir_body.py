"""Prints each function of a .mir file as its name, then one instruction per
line as compact JSON, line markers left out."""
import json
import sys

with open(sys.argv[1], encoding="ascii") as f:
    program = json.load(f)

for fn in program["functions"]:
    print(f"function {fn['name']}")
    for ins in fn["body"]:
        if ins["$t"] != "dbg":
            print(json.dumps(ins, separators=(",", ":")))
