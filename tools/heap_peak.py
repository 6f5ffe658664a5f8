#!/usr/bin/env python3
"""What holds the heap at the compiler's peak, by holder.

Runs tevkoc under valgrind's DHAT (or reads a DHAT file made before) and
sums the bytes live at the peak (DHAT's t-gmax) by the first frame of each
allocation stack that names a known holder: IR records, the syntax-tree
arena, symbol entries and their index, function bodies, the generator's
tables, the source text. What no holder claims is listed by site.

    cmake -S . -B build-heap -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEVKO_STATIC_TEVKOC=OFF
    cmake --build build-heap --target tevkoc
    python3 tools/heap_peak.py --tevkoc build-heap/bin/tevkoc PROGRAM.py
    python3 tools/heap_peak.py --dhat-file dhat.json      # a profile made before

The executable must be linked dynamically: valgrind sees the allocations
of a statically linked one only as one heap. Bytes are what was asked for,
not what is resident: capacity never written (the unfilled part of a large
block) costs no memory, so compare holders with the peak RSS
(/usr/bin/time -f %M) before deciding what to cut.
"""

import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile

# (pattern in a frame, holder): the first frame of a stack, from the
# allocation up, that matches a pattern names the holder; earlier entries win
# within one frame.
HOLDERS = [
    ("record_heap::CutFromNewBlock", "IR records (record heap blocks)"),
    ("Arena::AllocateInNewBlock", "syntax tree (arena)"),
    ("SymbolTable::Grow", "symbol index (slots)"),
    ("SymbolTable::Add", "symbol entries"),
    # Entries made for the generator's temporaries and labels come through
    # these, under the generator's frames: claimed here, not by the generator.
    ("SymbolTable::Room", "symbol entries"),
    ("SymbolTable::NewEntrySlowly", "symbol entries"),
    ("SymbolTable::NewAreaPlace", "symbol numbered entries"),
    ("SymbolTable::Numbered", "symbol numbered names (place by number)"),
    ("SymbolTable::Spelling", "symbol numbered names (spelt texts)"),
    ("OperandTable::", "operand tables"),
    ("MoveBodyWithGcRoots", "function bodies (instruction handles)"),
    ("AppendGrowing", "body buffer of the function being lowered"),
    ("RegisterFunction", "generator: function records"),
    ("LowerWorkList", "generator: the program's function list"),
    ("Naming::Claim", "generator: names claimed"),
    ("TextFile::", "source text"),
    ("SharedText", "line texts of line markers"),
    ("LineTable", "line tables"),
    ("OrderedMap", "generator and front-end tables (OrderedMap)"),
    ("OrderedSet", "generator and front-end tables (OrderedSet)"),
    ("Lexer", "lexer"),
    ("TokenStream", "token window"),
    ("Parser::", "parser (heap parts of the syntax tree)"),
    ("ProgramLowering", "generator: program level"),
    ("Generator::", "generator: function level"),
    ("opt::", "optimiser"),
]


def Shorten(frame):
    frame = re.sub(r"^0x[0-9A-Fa-f]+: ", "", frame)
    frame = re.sub(r" \(in [^)]*\)$", "", frame)
    frame = re.sub(r" \([^()]*:\d+\)$", "", frame)
    frame = frame.replace("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "string")
    frame = frame.replace("tevko::", "")
    return re.sub(r"\(.*", "", frame)


def IsAllocator(frame):
    return bool(re.match(r"(operator new|malloc|calloc|realloc|memalign|aligned_alloc|posix_memalign|std::|__gnu|void std::)",
                         frame))


def Holder(frames):
    for frame in frames:
        for pattern, holder in HOLDERS:
            if pattern in frame:
                return holder
    return None


def Account(profile, sites):
    frames = profile["ftbl"]
    by_holder = collections.Counter()
    blocks = collections.Counter()
    unclaimed = collections.Counter()
    for point in profile["pps"]:
        if point["gb"] == 0:
            continue
        stack = [frames[i] for i in point["fs"]]
        holder = Holder(stack)
        if holder is None:
            holder = "other"
            where = [Shorten(f) for f in stack if not IsAllocator(Shorten(f))][:sites]
            unclaimed[" <- ".join(where) or "(no frames)"] += point["gb"]
        by_holder[holder] += point["gb"]
        blocks[holder] += point["gbk"]
    return by_holder, blocks, unclaimed


def Profile(tevkoc, program, out):
    with tempfile.TemporaryDirectory() as work:
        mir = os.path.join(work, "out.mir")
        command = ["valgrind", "--tool=dhat", "--dhat-out-file=" + out, tevkoc, program, "--emit-ir", mir]
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit("dhat run failed:\n" + result.stderr[-2000:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", nargs="?", help="program to compile")
    parser.add_argument("--tevkoc", help="a dynamically linked tevkoc")
    parser.add_argument("--dhat-file", help="DHAT output to read (or to write, with --tevkoc)")
    parser.add_argument("--sites", type=int, default=3, help="frames shown per unclaimed site")
    parser.add_argument("--top", type=int, default=12, help="unclaimed sites listed")
    args = parser.parse_args()

    path = args.dhat_file
    if args.tevkoc:
        if not args.program:
            parser.error("--tevkoc needs a program")
        path = path or os.path.join(tempfile.gettempdir(), "heap_peak.%d.json" % os.getpid())
        Profile(args.tevkoc, args.program, path)
    elif not path:
        parser.error("give --tevkoc and a program, or --dhat-file")
    with open(path, encoding="utf-8") as f:
        profile = json.load(f)

    by_holder, blocks, unclaimed = Account(profile, args.sites)
    total = sum(by_holder.values())
    print("live at the peak: %d bytes in %d blocks" % (total, sum(blocks.values())))
    for holder, size in by_holder.most_common():
        print("  %12d  %5.1f%%  %8d blocks  %s" % (size, 100.0 * size / max(total, 1), blocks[holder], holder))
    if unclaimed:
        print("unclaimed sites:")
        for where, size in unclaimed.most_common(args.top):
            print("  %12d  %s" % (size, where))


if __name__ == "__main__":
    main()
