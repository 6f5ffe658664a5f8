"""Prints each function of a .mir file as a header line (name, parameters,
return type) followed by its instructions, one compact JSON object a line."""
import json
import sys

with open(sys.argv[1], encoding="ascii") as f:
    program = json.load(f)

for fn in program["functions"]:
    print(f"function {fn['name']} params={json.dumps(fn['params'], separators=(',', ':'))} ret={fn['returnType']}")
    for ins in fn["body"]:
        print(json.dumps(ins, separators=(",", ":")))
