"""Prints main's constant stores of a .mir file as (address, value) pairs, and
every call main makes."""
import json
import sys

with open(sys.argv[1], encoding="ascii") as f:
    program = json.load(f)

for fn in program["functions"]:
    if fn["name"] != "main":
        continue
    stores = [f"({i['dst']['address']}, {i['src']['value']})" for i in fn["body"]
              if i["$t"] == "copy" and i["dst"]["$t"] == "mem"]
    print(", ".join(stores))
    for i in fn["body"]:
        if i["$t"] == "call":
            print("call " + i["functionName"])
