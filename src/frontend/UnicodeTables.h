// Character classes of identifiers and number literals, by code point.
#pragma once

namespace tevko::frontend {

// General categories Lu, Ll, Lt, Lm, Lo.
bool IsUnicodeLetter(char32_t cp);
// General category Nd (decimal digits of every script).
bool IsUnicodeDigit(char32_t cp);

} // namespace tevko::frontend
