#!/usr/bin/env python3
"""The heap-peak account: each live block goes to the holder named by the
first frame (from the allocation up) that names one; what none names is
listed by site; points with nothing live at the peak are left out."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import heap_peak  # noqa: E402


def Profile(points):
    frames = []
    pps = []
    for stack, live, blocks in points:
        ids = []
        for frame in stack:
            if frame not in frames:
                frames.append(frame)
            ids.append(frames.index(frame))
        pps.append({"fs": ids, "gb": live, "gbk": blocks})
    return {"ftbl": frames, "pps": pps}


class AccountTest(unittest.TestCase):
    def test_first_naming_frame_decides(self):
        profile = Profile([
            # A temporary's record: the record heap, not the generator that asked.
            (["0x1: operator new(unsigned long) (in /x)", "0x2: tevko::ir::record_heap::CutFromNewBlock(unsigned long) (in /x)",
              "0x3: tevko::irgen::Generator::MakeTemp(tevko::ir::DataType) (in /x)"], 640, 10),
            # The index grown while adding a name: the index, not the entries.
            (["0x1: operator new(unsigned long) (in /x)", "0x4: tevko::ir::SymbolTable::Grow() (in /x)",
              "0x5: tevko::ir::SymbolTable::Add(std::basic_string_view<char>, unsigned int, unsigned long) (in /x)"], 96, 1),
            (["0x6: malloc (in /lib)", "0x7: tevko::OrderedMap<int, int>::operator[](int const&) (in /x)",
              "0x8: tevko::irgen::ProgramLowering::ScanGlobals() (in /x)"], 50, 2),
            (["0x1: operator new(unsigned long) (in /x)", "0x9: tevko::foo::Bar(int) (in /x)", "0xA: main (in /x)"], 7, 1),
            (["0x1: operator new(unsigned long) (in /x)", "0x9: tevko::foo::Bar(int) (in /x)", "0xB: tevko::foo::Baz() (in /x)"], 5, 1),
            # Freed before the peak.
            (["0x1: operator new(unsigned long) (in /x)", "0x2: tevko::ir::record_heap::CutFromNewBlock(unsigned long) (in /x)"], 0, 0),
        ])
        by_holder, blocks, unclaimed = heap_peak.Account(profile, sites=2)
        self.assertEqual(by_holder, {"IR records (record heap blocks)": 640, "symbol index (slots)": 96,
                                     "generator and front-end tables (OrderedMap)": 50, "other": 12})
        self.assertEqual(blocks["IR records (record heap blocks)"], 10)
        self.assertEqual(blocks["other"], 2)
        self.assertEqual(unclaimed, {"foo::Bar <- main": 7, "foo::Bar <- foo::Baz": 5})

    def test_symbol_and_operand_tables_claim_what_the_generator_asks_of_them(self):
        make_temp = "0x9: tevko::irgen::Generator::MakeTemp(tevko::ir::DataType) (in /x)"
        cases = [
            ("0x2: tevko::ir::SymbolTable::Room(unsigned long) (in /x)", "symbol entries"),
            ("0x3: tevko::ir::SymbolTable::NewEntrySlowly(std::basic_string_view<char>, unsigned int) (in /x)",
             "symbol entries"),
            ("0x4: tevko::ir::SymbolTable::Numbered(unsigned int, unsigned int) (in /x)",
             "symbol numbered names (place by number)"),
            ("0x5: tevko::ir::SymbolTable::Spelling(tevko::ir::Symbol::Entry const&) (in /x)",
             "symbol numbered names (spelt texts)"),
            ("0x6: tevko::ir::OperandTable::NewBlock() (in /x)", "operand tables"),
        ]
        for frame, holder in cases:
            # The table's frame under the generator's, and the table's next
            # caller a symbol-table frame as well (Room under Numbered).
            stack = ["0x1: operator new(unsigned long) (in /x)", frame,
                     "0x4: tevko::ir::SymbolTable::Numbered(unsigned int, unsigned int) (in /x)", make_temp]
            by_holder, _, unclaimed = heap_peak.Account(Profile([(stack, 32, 1)]), sites=2)
            self.assertEqual(by_holder, {holder: 32}, frame)
            self.assertEqual(unclaimed, {}, frame)


if __name__ == "__main__":
    unittest.main()
