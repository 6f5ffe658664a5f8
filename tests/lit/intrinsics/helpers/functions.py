"""Prints each function of a .mir file as one header line (name, parameters,
interrupt flag and vector, original name), then its instructions as compact
JSON, line markers left out."""
import json
import sys

with open(sys.argv[1], encoding="ascii") as f:
    program = json.load(f)

for fn in program["functions"]:
    params = json.dumps(fn["params"], separators=(",", ":"))
    original = json.dumps(fn.get("originalName"))
    print(f"function {fn['name']} params={params} interrupt={fn.get('isInterrupt', False)} "
          f"vector={fn.get('interruptVector', 0)} original={original}")
    for ins in fn["body"]:
        if ins["$t"] != "dbg":
            print(json.dumps(ins, separators=(",", ":")))
