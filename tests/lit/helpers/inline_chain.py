"""Writes a chain of @inline functions f0 -> f1 -> ... to stdout.

inline_chain.py N            f0() .. f(N-1)() each call the next; main calls f0.
inline_chain.py N --ifs K    each function nests its call under K `if x > 0:`
                             blocks and returns a value, to press on the stack.
"""
import argparse

parser = argparse.ArgumentParser()
parser.add_argument("count", type=int)
parser.add_argument("--ifs", type=int, default=0)
args = parser.parse_args()

out = []
for i in range(args.count):
    last = i == args.count - 1
    if args.ifs == 0:
        out.append(f"@inline\ndef f{i}():\n    {'pass' if last else f'f{i + 1}()'}\n\n\n")
        continue
    out.append(f"@inline\ndef f{i}(x: uint8) -> uint8:\n")
    for depth in range(args.ifs):
        out.append(" " * (4 + depth) + "if x > 0:\n")
    out.append(" " * (4 + args.ifs) + ("return x" if last else f"return f{i + 1}(x)") + "\n")
    out.append("    return 0\n\n\n")
if args.ifs == 0:
    out.append("def main():\n    f0()\n")
else:
    out.append("def main():\n    check(f0(3))\n")
print("".join(out), end="")
