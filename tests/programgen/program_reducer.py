"""Shrinks a failing program by deleting lines and whole indented blocks for
as long as it still fails the same way (and CPython still runs it)."""


def _block_end(lines, i):
    """The index after line i and the lines indented below it."""
    indent = len(lines[i]) - len(lines[i].lstrip())
    j = i + 1
    while j < len(lines) and (not lines[j].strip() or len(lines[j]) - len(lines[j].lstrip()) > indent):
        j += 1
    return j


def reduce_program(source, still_fails):
    lines = source.splitlines()
    changed = True
    while changed:
        changed = False
        i = len(lines) - 1
        while i >= 0:
            if lines[i].startswith("from tevko") or lines[i].startswith("import "):
                i -= 1
                continue
            # A whole block first, then the line alone (a header keeps its body
            # at a lower indent only where that still parses; the check says).
            for end in sorted({_block_end(lines, i), i + 1}, reverse=True):
                candidate = lines[:i] + lines[end:]
                text = "\n".join(candidate) + "\n"
                if still_fails(text):
                    lines = candidate
                    changed = True
                    break
            i = min(i, len(lines)) - 1
    return "\n".join(lines) + "\n"
