#include "common/LineTable.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tevko::common {

namespace {

// The line feeds of a text are found 32 bytes at a time where the processor
// can: with lines of a few dozen bytes, a call to memchr per line costs more
// than the scan itself.
#if defined(__SSE2__)
struct Block {
  __m128i low;
  __m128i high;
  explicit Block(const char* p)
      : low(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        high(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))) {}
};
#endif

std::size_t CountLineFeeds(std::string_view text) {
  std::size_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  // Each byte lane counts the line feeds it saw (a match is -1, subtracted),
  // and is summed before it could wrap at 256.
  while (end - p >= 32) {
    const std::size_t blocks = std::min<std::size_t>(127, static_cast<std::size_t>(end - p) / 32);
    const char* const stop = p + 32 * blocks;
    __m128i lanes = _mm_setzero_si128();
    for (; p != stop; p += 32) {
      const Block block(p);
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block.low, lineFeed));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block.high, lineFeed));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; p != end; ++p) count += *p == '\n';
  return count;
}

// Writes the offset after each line feed of `text` to `out`, unless the text
// has a carriage return: then returns false, having written some or none.
bool WriteLineFeedEnds(std::string_view text, std::uint32_t* out) {
  const char* const begin = text.data();
  const char* p = begin;
  const char* const end = p + text.size();
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  __m128i returns = _mm_setzero_si128();
  for (; end - p >= 32; p += 32) {
    const Block block(p);
    returns = _mm_or_si128(returns, _mm_or_si128(_mm_cmpeq_epi8(block.low, carriageReturn),
                                                 _mm_cmpeq_epi8(block.high, carriageReturn)));
    auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.low, lineFeed))) |
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.high, lineFeed)))
                    << 16;
    const auto base = static_cast<std::uint32_t>(p - begin) + 1;
    for (; mask != 0; mask &= mask - 1)
      *out++ = base + static_cast<std::uint32_t>(std::countr_zero(mask));
  }
  if (_mm_movemask_epi8(returns) != 0) return false;
#endif
  for (; p != end; ++p) {
    if (*p == '\r') return false;
    if (*p == '\n') *out++ = static_cast<std::uint32_t>(p - begin) + 1;
  }
  return true;
}

} // namespace

LineTable::LineTable(std::string_view text) : text_(text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a source file of 4 GiB or more");
  // Sized from the count of "\n" first, so a large file's table is allocated
  // once. (Lines ended by a lone "\r" only make it grow a little.)
  const std::size_t lineFeeds = CountLineFeeds(text);
  starts_.reserve(lineFeeds + 2);
  // Only line feeds end lines in most texts: the table is written in place.
  starts_.resize(lineFeeds + 1);
  if (!WriteLineFeedEnds(text, starts_.data() + 1)) {
    starts_.resize(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\n' && c != '\r') continue;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      starts_.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  // Text after the last break is a line of its own.
  if (starts_.back() < text.size()) starts_.push_back(static_cast<std::uint32_t>(text.size()));
}

std::vector<std::string_view> LineTable::Views() const {
  std::vector<std::string_view> lines;
  lines.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) lines.push_back((*this)[i]);
  return lines;
}

} // namespace tevko::common
