"""Prints the functions of a .mir file one per line, each followed by its
body: debug lines with their line, file and text, returns with their value,
other instructions by tag."""
import json
import sys

with open(sys.argv[1], encoding="ascii") as f:
    program = json.load(f)

for fn in program["functions"]:
    print(f"{fn['name']} params={fn['params']} ret={fn['returnType']} original={fn.get('originalName')}")
    for ins in fn["body"]:
        tag = ins["$t"]
        if tag == "dbg":
            print(f"  dbg {ins['line']} {ins['sourceFile']} {ins['text']!r}")
        elif tag == "ret":
            print(f"  ret {ins.get('value', {}).get('$t', 'absent')}")
        else:
            print(f"  {tag}")
