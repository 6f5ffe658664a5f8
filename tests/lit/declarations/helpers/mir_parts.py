"""Prints the parts of a .mir file one per line as compact JSON: the program
tables by key, then each function's name and its instructions."""
import json
import sys

with open(sys.argv[1], encoding="ascii") as f:
    program = json.load(f)


def compact(value):
    return json.dumps(value, separators=(",", ":"))


for key in ("globals", "globalArrays", "classChildren", "classDirectMethods"):
    print(f"{key}: {compact(program[key])}")
for fn in program["functions"]:
    print(f"function {fn['name']}")
    for ins in fn["body"]:
        print(f"  {compact(ins)}")
