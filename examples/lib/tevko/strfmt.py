# Writes texts and numbers into a string buffer: each routine takes the
# buffer and its length and returns the new length.


def _fs_text(buf: bytearray, n: uint16, s: const[str]) -> uint16:
    i: uint16 = 0
    while s[i] != 0:
        buf[n] = s[i]
        n += 1
        i += 1
    return n


def _fs_u32(buf: bytearray, n: uint16, v: uint32) -> uint16:
    digits: uint8[10] = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    k: uint8 = 0
    while True:
        digits[k] = v % 10
        k += 1
        v = v // 10
        if v == 0:
            break
    while k > 0:
        k -= 1
        buf[n] = 48 + digits[k]
        n += 1
    return n


def _fs_i32(buf: bytearray, n: uint16, v: int32) -> uint16:
    if v < 0:
        buf[n] = 45
        return _fs_u32(buf, n + 1, uint32(0 - v))
    return _fs_u32(buf, n, uint32(v))


def _fs_fmt(buf: bytearray, n: uint16, v: int32, base: uint8, width: uint8, flags: uint8) -> uint16:
    digits: uint8[32] = [0] * 32
    k: uint8 = 0
    u: uint32 = uint32(v)
    if (flags & 2) != 0 and v < 0:
        buf[n] = 45
        n += 1
        u = uint32(0 - v)
    while True:
        d: uint8 = u % base
        digits[k] = d + 48 if d < 10 else d + 87 - ((flags & 1) * 32)
        k += 1
        u = u // base
        if u == 0:
            break
    pad: uint8 = 48 if (flags & 4) != 0 else 32
    while width > k:
        buf[n] = pad
        n += 1
        width -= 1
    while k > 0:
        k -= 1
        buf[n] = digits[k]
        n += 1
    return n
