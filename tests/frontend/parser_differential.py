#!/usr/bin/env python3
"""Prints CPython's own parse of each corpus entry in the canonical form of
the test-only syntax-tree printer (tests/support/AstPrinter.h).

Usage: parser_differential.py CORPUS
Each non-blank corpus line that does not start with '#' is one module; the
output has one line per entry, in order. Entries must stay inside the subset
the compiler accepts and maps here.
"""
import ast
import sys


def q(s):
    out = ['"']
    for ch in s:
        c = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == '\\':
            out.append('\\\\')
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\r':
            out.append('\\r')
        elif ch == '\t':
            out.append('\\t')
        elif c == 0:
            out.append('\\0')
        elif c < 0x20 or c == 0x7F:
            out.append('\\x%02x' % c)
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def lst(items):
    return '[' + ' '.join(items) + ']'


BIN = {ast.Add: 'Add', ast.Sub: 'Sub', ast.Mult: 'Mul', ast.Div: 'Div', ast.FloorDiv: 'FloorDiv',
       ast.Mod: 'Mod', ast.Pow: 'Pow', ast.LShift: 'LShift', ast.RShift: 'RShift',
       ast.BitOr: 'BitOr', ast.BitXor: 'BitXor', ast.BitAnd: 'BitAnd'}
CMP = {ast.Eq: 'Equal', ast.NotEq: 'NotEqual', ast.Lt: 'Less', ast.LtE: 'LessEq', ast.Gt: 'Greater',
       ast.GtE: 'GreaterEq', ast.In: 'In', ast.NotIn: 'NotIn', ast.Is: 'Is', ast.IsNot: 'IsNot'}
UN = {ast.USub: 'Negate', ast.Invert: 'BitNot', ast.Not: 'Not'}


def int32(v):
    if v > 0xFFFFFFFF:
        raise ValueError('literal out of range')
    return v - (1 << 32) if v >= (1 << 31) else v


def flt(v):
    r = repr(v)
    return r


def const(v):
    if isinstance(v, bool):
        return '(BooleanLiteral %s)' % ('true' if v else 'false')
    if v is None:
        return '(NoneLiteral)'
    if isinstance(v, int):
        return '(IntegerLiteral %d)' % int32(v)
    if isinstance(v, float):
        return '(FloatLiteral %s)' % flt(v)
    if isinstance(v, str):
        return '(StringLiteral %s)' % q(v)
    if isinstance(v, bytes):
        return '(ListExpr %s)' % lst('(IntegerLiteral %d)' % b for b in v)
    raise ValueError('constant %r' % (v,))


def expr(e):
    t = type(e)
    if t is ast.Name:
        return '(VariableExpr %s)' % q(e.id)
    if t is ast.Constant:
        return const(e.value)
    if t is ast.BinOp:
        return '(BinaryExpr %s %s %s)' % (BIN[type(e.op)], expr(e.left), expr(e.right))
    if t is ast.UnaryOp:
        return '(UnaryExpr %s %s)' % (UN[type(e.op)], expr(e.operand))
    if t is ast.BoolOp:
        op = 'And' if isinstance(e.op, ast.And) else 'Or'
        out = expr(e.values[0])
        for v in e.values[1:]:
            out = '(BinaryExpr %s %s %s)' % (op, out, expr(v))
        return out
    if t is ast.Compare:
        operands = [e.left] + e.comparators
        out = None
        for i, op in enumerate(e.ops):
            c = '(BinaryExpr %s %s %s)' % (CMP[type(op)], expr(operands[i]), expr(operands[i + 1]))
            out = c if out is None else '(BinaryExpr And %s %s)' % (out, c)
        return out
    if t is ast.IfExp:
        return '(TernaryExpr %s %s %s)' % (expr(e.body), expr(e.test), expr(e.orelse))
    if t is ast.Call:
        items = [(a.lineno, a.col_offset, expr(a)) for a in e.args]
        items += [(k.lineno, k.col_offset, '(KeywordArgExpr %s %s)' % (q(k.arg), expr(k.value)))
                  for k in e.keywords]
        items.sort()
        return '(CallExpr %s %s)' % (expr(e.func), lst(i[2] for i in items))
    if t is ast.Attribute:
        return '(MemberAccessExpr %s %s)' % (expr(e.value), q(e.attr))
    if t is ast.Subscript:
        s = e.slice
        if isinstance(s, ast.Slice):
            index = '(SliceExpr %s %s %s)' % tuple(
                'null' if p is None else expr(p) for p in (s.lower, s.upper, s.step))
        else:
            index = expr(s)
        return '(IndexExpr %s %s)' % (expr(e.value), index)
    if t is ast.List:
        return '(ListExpr %s)' % lst(expr(x) for x in e.elts)
    if t is ast.Tuple:
        return '(TupleExpr %s)' % lst(expr(x) for x in e.elts)
    if t is ast.Set:
        return '(SetExpr %s)' % lst(expr(x) for x in e.elts)
    if t is ast.Dict:
        return '(DictExpr %s)' % lst('(Entry %s %s)' % (expr(k), expr(v)) for k, v in zip(e.keys, e.values))
    if t is ast.ListComp:
        gens = e.generators
        if len(gens) > 2 or any(g.is_async for g in gens):
            raise ValueError('comprehension shape')
        conds = [c for g in gens for c in g.ifs]
        if len(conds) > 1 or (len(gens) == 2 and gens[0].ifs):
            raise ValueError('comprehension condition')
        g1 = gens[0]
        var2, it2 = ('""', 'null')
        if len(gens) == 2:
            var2, it2 = q(gens[1].target.id), expr(gens[1].iter)
        return '(ListCompExpr %s %s %s %s %s %s)' % (
            expr(e.elt), q(g1.target.id), expr(g1.iter), var2, it2,
            expr(conds[0]) if conds else 'null')
    if t is ast.Lambda:
        params = lst('(Param %s "uint8" null)' % q(a.arg) for a in e.args.args)
        return '(LambdaExpr %s %s)' % (params, expr(e.body))
    if t is ast.NamedExpr:
        return '(WalrusExpr %s %s)' % (q(e.target.id), expr(e.value))
    if t is ast.Await:
        return '(AwaitExpr %s)' % expr(e.value)
    if t is ast.Yield:
        return '(YieldExpr %s)' % expr(e.value)
    if t is ast.JoinedStr:
        parts = []
        for v in e.values:
            if isinstance(v, ast.Constant):
                parts.append('(Text %s)' % q(v.value))
            else:
                if v.conversion != -1:
                    raise ValueError('conversion')
                spec = ''
                if v.format_spec is not None:
                    spec = ''.join(p.value for p in v.format_spec.values)
                parts.append('(Interp %s %s)' % (expr(v.value), q(spec)))
        return '(FStringExpr %s)' % lst(parts)
    raise ValueError('expression %s' % t.__name__)


AUG = {ast.Add: 'Add', ast.Sub: 'Sub', ast.Mult: 'Mul', ast.Div: 'Div', ast.FloorDiv: 'FloorDiv',
       ast.Mod: 'Mod', ast.BitAnd: 'BitAnd', ast.BitOr: 'BitOr', ast.BitXor: 'BitXor',
       ast.LShift: 'LShift', ast.RShift: 'RShift'}


def stmt(s):
    t = type(s)
    ln = s.lineno
    if t is ast.Expr:
        return '(ExprStmt@%d %s)' % (ln, expr(s.value))
    if t is ast.AugAssign:
        return '(AugAssignStmt@%d %s %s %s)' % (ln, AUG[type(s.op)], expr(s.target), expr(s.value))
    if t is ast.Assign:
        targets = s.targets
        if len(targets) == 1 and isinstance(targets[0], ast.Tuple):
            names = []
            star = -1
            for i, elt in enumerate(targets[0].elts):
                if isinstance(elt, ast.Starred):
                    star = i
                    elt = elt.value
                names.append(q(elt.id))
            value = s.value
            if isinstance(value, ast.Tuple) and not source_has_paren(value):
                v = '(TupleExpr@%d %s)' % (ln, lst(expr(x) for x in value.elts))
            else:
                v = expr(value)
            return '(TupleUnpackStmt@%d %d %s %s)' % (ln, star, lst(names), v)
        if len(targets) == 1:
            return '(AssignStmt@%d %s %s null)' % (ln, expr(targets[0]), expr(s.value))
        last = targets[-1]
        out = ['(AssignStmt@%d %s %s null)' % (ln, expr(last), expr(s.value))]
        for tgt in reversed(targets[:-1]):
            out.append('(AssignStmt@%d %s %s null)' % (ln, expr(tgt), expr(last)))
        return '(Block %s)' % lst(out)
    raise ValueError('statement %s' % t.__name__)


SOURCE = ''


def source_has_paren(node):
    line = SOURCE.splitlines()[node.lineno - 1]
    return line[node.col_offset] == '('


def main():
    global SOURCE
    with open(sys.argv[1], encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            SOURCE = line
            try:
                module = ast.parse(line + '\n')
                stmts = [stmt(s) for s in module.body]
                print('(ProgramNode [] [] %s)' % lst(stmts))
            except Exception as exc:  # reported as a mismatch by the test
                print('UNMAPPED %s: %s' % (type(exc).__name__, exc))


if __name__ == '__main__':
    main()
