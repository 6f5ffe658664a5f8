#!/usr/bin/env python3
"""Cross-check .mir documents with Python's json module.

Each file must be ASCII, parse as exactly one JSON value with no duplicate
member names, and re-encode byte for byte to the same text under the writer's
rules (compact, fixed escaping, shortest doubles), so the values a reader gets
are the values that were written. Exit status 1 and a message on any mismatch.
"""
import json
import math
import sys

ESCAPE_AS_UNIT = set('"&\'+<>`')
SHORT = {'\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '\\': '\\\\'}


def encode_string(s):
    out = ['"']
    for ch in s:
        cp = ord(ch)
        if ch in SHORT:
            out.append(SHORT[ch])
        elif 0x20 <= cp < 0x7F and ch not in ESCAPE_AS_UNIT:
            out.append(ch)
        elif cp > 0xFFFF:
            cp -= 0x10000
            out.append('\\u%04X\\u%04X' % (0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)))
        else:
            out.append('\\u%04X' % cp)
    out.append('"')
    return ''.join(out)


def encode_double(d):
    if not math.isfinite(d):
        raise ValueError('non-finite double in document')
    if d == 0:
        return '-0' if math.copysign(1.0, d) < 0 else '0'
    sign = '-' if d < 0 else ''
    mant, _, exp = repr(abs(d)).partition('e')  # repr is the shortest round-trip form
    if '.' in mant:
        whole, frac = mant.split('.')
    else:
        whole, frac = mant, ''
    digits = (whole + frac).lstrip('0')
    lead_zeros = len(whole + frac) - len(digits)
    scale = len(whole) - lead_zeros + (int(exp) if exp else 0)
    digits = digits.rstrip('0')
    n = len(digits)
    if scale > max(n, 15) or scale < -3:
        e = scale - 1
        body = digits[0] + ('.' + digits[1:] if n > 1 else '')
        return '%s%sE%s%02d' % (sign, body, '-' if e < 0 else '+', abs(e))
    if scale <= 0:
        return sign + '0.' + '0' * -scale + digits
    if scale >= n:
        return sign + digits + '0' * (scale - n)
    return sign + digits[:scale] + '.' + digits[scale:]


class Double(float):
    """A number the document wrote as a double (an "fconst" value)."""


def encode(v, double_here=False):
    if v is None:
        return 'null'
    if v is True:
        return 'true'
    if v is False:
        return 'false'
    if isinstance(v, str):
        return encode_string(v)
    if isinstance(v, (int, float)):
        if double_here:
            return encode_double(float(v))
        if not isinstance(v, int):
            raise ValueError('non-integer number outside a floating-point constant: %r' % v)
        return str(v)
    if isinstance(v, list):
        return '[' + ','.join(encode(x) for x in v) + ']'
    if isinstance(v, dict):
        is_fconst = v.get('$t') == 'fconst'
        return '{' + ','.join(encode_string(k) + ':' + encode(x, is_fconst and k == 'value')
                              for k, x in v.items()) + '}'
    raise TypeError(type(v))


def no_duplicates(pairs):
    seen = {}
    for k, x in pairs:
        if k in seen:
            raise ValueError('duplicate member name %r' % k)
        seen[k] = x
    return seen


def parse_int(text):
    # "-0" only ever stands for the double negative zero.
    return -0.0 if text == '-0' else int(text)


def check(path):
    raw = open(path, 'rb').read()
    if any(b > 0x7F for b in raw):
        return 'not ASCII'
    text = raw.decode('ascii')
    value = json.loads(text, object_pairs_hook=no_duplicates, parse_int=parse_int)
    again = encode(value)
    if again != text:
        i = next((k for k in range(min(len(text), len(again))) if text[k] != again[k]),
                 min(len(text), len(again)))
        return 're-encoding differs at byte %d: file %r, re-encoded %r' % (
            i, text[max(0, i - 30):i + 30], again[max(0, i - 30):i + 30])
    if json.loads(again, parse_int=parse_int) != value:
        return 'values differ after a round trip'
    return None


def main(paths):
    bad = 0
    for p in paths:
        try:
            err = check(p)
        except Exception as e:  # a parse failure is a finding, not a crash
            err = '%s: %s' % (type(e).__name__, e)
        if err:
            print('%s: %s' % (p, err))
            bad += 1
    if not paths:
        print('no files given')
        return 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
