#include "ir/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tevko::ir {
namespace {

std::string Escaped(std::string_view s) {
  std::string out;
  JsonWriter::AppendEscaped(out, s);
  return out;
}

std::string DoubleText(double d) {
  std::string out;
  JsonWriter::AppendDouble(out, d);
  return out;
}

struct EscapeCase {
  std::string in;
  std::string out;
};

TEST(JsonWriterEscape, Table) {
  const EscapeCase cases[] = {
      {"plain text 0-9 a/b ~!#$%()*,-.:;=?@[]^_{|}", "plain text 0-9 a/b ~!#$%()*,-.:;=?@[]^_{|}"},
      {"\"", "\\u0022"},
      {"&", "\\u0026"},
      {"'", "\\u0027"},
      {"+", "\\u002B"},
      {"<", "\\u003C"},
      {">", "\\u003E"},
      {"`", "\\u0060"},
      {"\\", "\\\\"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\0", 1), "\\u0000"},
      {"\x01\x0B\x1F", "\\u0001\\u000B\\u001F"},
      {"\x7F", "\\u007F"},
      {"a<b & c+'d'", "a\\u003Cb \\u0026 c\\u002B\\u0027d\\u0027"},
      {"caf\xC3\xA9", "caf\\u00E9"},                  // é, two bytes
      {"\xE2\x82\xAC", "\\u20AC"},                    // €, three bytes
      {"\xEF\xBF\xBF", "\\uFFFF"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},         // U+1F600, surrogate pair
      {"\xF4\x8F\xBF\xBF", "\\uDBFF\\uDFFF"},         // U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.in;
}

// Text is checked eight bytes at a time and copied in runs between escapes:
// an escape, a UTF-8 sequence (whole, cut or ill-formed) or the text's end at
// any offset from such a word, or straddling two, reads as it does alone.
TEST(JsonWriterEscape, AnyOffsetAndAnyLengthReadAlike) {
  const EscapeCase cases[] = {
      {"<", "\\u003C"},
      {"\\", "\\\\"},
      {"\n\t", "\\n\\t"},
      {"a+b", "a\\u002Bb"},
      {"caf\xC3\xA9", "caf\\u00E9"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
      {"\xE2\x82", "\\uFFFD"},
      {"\xC3" "A", "\\uFFFDA"},
      {"\x80\x80", "\\uFFFD\\uFFFD"},
      {"r += 2", "r \\u002B= 2"},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (const std::size_t after : {0u, 1u, 7u, 8u, 9u}) {
        const std::string head(before, ' ');
        const std::string tail(after, 'x');
        EXPECT_EQ(Escaped(head + c.in + tail), head + c.out + tail) << before << ' ' << after << ' ' << c.in;
      }
    }
  }
}

// Ill-formed UTF-8 becomes U+FFFD per maximal ill-formed prefix; the bytes
// after it are decoded normally and nothing of the input is dropped silently.
TEST(JsonWriterEscape, InvalidUtf8BecomesReplacementCharacter) {
  const EscapeCase cases[] = {
      {"\x80", "\\uFFFD"},                          // stray continuation byte
      {"a\xBF" "b", "a\\uFFFDb"},
      {"\xC0\xAF", "\\uFFFD\\uFFFD"},               // overlong lead bytes are never valid
      {"\xC3", "\\uFFFD"},                          // truncated at end of input
      {"\xC3" "A", "\\uFFFDA"},                     // truncated before ASCII: keep the A
      {"\xE2\x82", "\\uFFFD"},                      // truncated three-byte sequence
      {"\xE2\x82" "x", "\\uFFFDx"},
      {"\xE0\x80\x80", "\\uFFFD\\uFFFD\\uFFFD"},    // overlong three-byte form
      {"\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},    // encoded surrogate
      {"\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD"},  // above U+10FFFF
      {"\xF5\xFF", "\\uFFFD\\uFFFD"},
      {"\xF0\x9F\x98" "\xC3\xA9", "\\uFFFD\\u00E9"}, // cut astral then a valid é
  };
  for (const auto& c : cases) EXPECT_EQ(Escaped(c.in), c.out);
}

struct DoubleCase {
  double in;
  const char* out;
};

TEST(JsonWriterDouble, ShortestRoundTripLayout) {
  const DoubleCase cases[] = {
      {0.1, "0.1"},
      {100.0, "100"},
      {1e-4, "0.0001"},
      {1e-5, "1E-05"},
      {1e14, "100000000000000"},
      {1e15, "1E+15"},
      {2.5e20, "2.5E+20"},
      {-1.5e-7, "-1.5E-07"},
      {0.0, "0"},
      {-0.0, "-0"},
      {5e-324, "5E-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157E+308"},
      {0.30000000000000004, "0.30000000000000004"},
      {3.14, "3.14"},
      {0.5, "0.5"},
      {-2.0, "-2"},
      {123456.789, "123456.789"},
      {1.5e-3, "0.0015"},
      {1.2345e-4, "0.00012345"},
      {1e21, "1E+21"},
      {1.2345678901234567e16, "12345678901234568"},  // 17 digits, scale 17: positional
      {1.2345678901234566e17, "1.2345678901234566E+17"},
      {1e100, "1E+100"},
      {2.2250738585072014e-308, "2.2250738585072014E-308"},
  };
  for (const auto& c : cases) EXPECT_EQ(DoubleText(c.in), c.out) << c.out;
}

TEST(JsonWriterDouble, NonFiniteIsRefusedBeforeAnythingIsWritten) {
  for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    JsonWriter w;
    w.BeginArray();
    w.Int(1);
    EXPECT_THROW(w.Double(d), std::invalid_argument);
    EXPECT_EQ(w.Text(), "[1");
  }
}

TEST(JsonWriterStructure, CompactWithCommasInTheRightPlaces) {
  JsonWriter w;
  w.BeginObject();
  w.Name("a");
  w.BeginArray();
  w.EndArray();
  w.Name("b");
  w.BeginObject();
  w.EndObject();
  w.Name("c");
  w.BeginArray();
  w.Int(-2147483648LL);
  w.Uint(18446744073709551615ULL);
  w.Bool(true);
  w.Bool(false);
  w.Null();
  w.String("x\"y");
  w.BeginObject();
  w.Name("k<");
  w.Double(0.5);
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.EndArray();
  w.Name("");
  w.String("");
  w.EndObject();
  EXPECT_EQ(w.Text(),
            "{\"a\":[],\"b\":{},\"c\":[-2147483648,18446744073709551615,true,false,null,"
            "\"x\\u0022y\",{\"k\\u003C\":0.5},[]],\"\":\"\"}");
}

// Streamed in small chunks, the pieces put together are the same text.
TEST(JsonWriterStructure, StreamedChunksJoinToTheSameText) {
  auto write = [](JsonWriter& w) {
    w.BeginArray();
    for (int i = 0; i < 50; ++i) {
      w.BeginObject();
      w.Name("n");
      w.Int(i);
      w.Name("s");
      w.String("a\"b");
      w.EndObject();
    }
    w.EndArray();
  };
  JsonWriter whole;
  write(whole);
  std::string joined;
  int chunks = 0;
  JsonWriter streamed;
  streamed.StreamTo([&](std::string_view c) { joined.append(c); ++chunks; }, 64);
  write(streamed);
  streamed.Flush();
  EXPECT_EQ(joined, whole.Text());
  EXPECT_GT(chunks, 10);
  EXPECT_TRUE(streamed.Text().empty());
}

// Integers take short paths for up to six digits; the edges of each path
// and of the types.
TEST(JsonWriterNumbers, IntegersAtTheEdgesOfEachForm) {
  JsonWriter w;
  w.BeginArray();
  const std::int64_t ints[] = {0, 9, 10, 99, 100, 101, 109, 110, 999, 1000, 1001, 1010, 1099, 1100, 9999, 10000,
                               -1, -9, -10, -99, -100, -999, -1000, -9999, -10000, 2147483647,
                               std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t v : ints) w.Int(v);
  const std::uint64_t uints[] = {0, 99, 100, 9999, 10000, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t v : uints) w.Uint(v);
  w.EndArray();
  EXPECT_EQ(w.Text(),
            "[0,9,10,99,100,101,109,110,999,1000,1001,1010,1099,1100,9999,10000,"
            "-1,-9,-10,-99,-100,-999,-1000,-9999,-10000,2147483647,9223372036854775807,-9223372036854775808,"
            "0,99,100,9999,10000,18446744073709551615]");
  // Every number up to seven digits reads as std::to_chars writes it.
  for (std::uint64_t v = 0; v <= 1000001; ++v) {
    char text[JsonWriter::kIntegerRoom];
    const std::string_view written(text, static_cast<std::size_t>(JsonWriter::PutInt(text, static_cast<std::int64_t>(v)) - text));
    if (written != std::to_string(v)) FAIL() << v << " written as " << written;
  }
}

std::string Quoted(std::string_view inner) {
  std::string out(1, '"');
  out.append(inner);
  out.push_back('"');
  return out;
}

// A string is written as it is only when no byte of it needs an escape,
// wherever that byte stands (texts are checked eight bytes at a time).
TEST(JsonWriterEscape, StringsEscapeEveryPositionAndLength) {
  for (std::size_t length : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 40u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char bad : {'"', '<', '\n', '\x7f', '\xc3'}) {
        std::string text(length, 'a');
        text[at] = bad;
        JsonWriter w;
        w.String(text);
        EXPECT_EQ(w.Text(), Quoted(Escaped(text))) << length << " " << at;
        EXPECT_NE(Escaped(text), text);
        // The same through a cursor, which tests and copies in one pass.
        std::string room(JsonWriter::kEscapedRoom * length + 2, '?');
        const char* end = JsonWriter::PutString(room.data(), text);
        EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), Quoted(Escaped(text)))
            << length << " " << at;
      }
      JsonWriter plain;
      plain.String(std::string(length, 'b'));
      EXPECT_EQ(plain.Text(), Quoted(std::string(length, 'b')));
      std::string room(length + 2, '?');
      const char* end = JsonWriter::PutString(room.data(), std::string(length, 'b'));
      EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())),
                Quoted(std::string(length, 'b')));
    }
  }
}

// Strings are escaped straight into the writer's text: a long value made of
// nothing but bytes that grow the most (six characters for one byte) must
// come out whole, as a value and as a member name, after text already
// written, and the text must go on correctly after it.
TEST(JsonWriterEscape, LongValuesOfGrowingBytesComeOutWhole) {
  struct GrowCase {
    std::string unit;      // repeated to make the value
    std::string expected;  // what one unit becomes
  };
  const GrowCase cases[] = {
      {"\x01", "\\u0001"},
      {"\x80", "\\uFFFD"},                         // one ill-formed byte, six characters
      {"<", "\\u003C"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},     // four bytes, twelve characters
      {"a\n", "a\\n"},
  };
  for (const GrowCase& c : cases) {
    for (std::size_t count : {1u, 5u, 700u, 20000u}) {
      std::string value, expected;
      for (std::size_t i = 0; i < count; ++i) value += c.unit, expected += c.expected;
      JsonWriter w;
      w.BeginArray();
      w.Int(7);
      w.String(value);
      w.BeginObject();
      w.Name(value);
      w.Int(1);
      w.EndObject();
      w.Int(8);
      w.EndArray();
      EXPECT_EQ(w.Text(), "[7," + Quoted(expected) + ",{" + Quoted(expected) + ":1},8]")
          << c.expected << " x" << count;
    }
  }
}

TEST(JsonWriterStructure, NestingLimit) {
  JsonWriter w;
  for (int i = 0; i < JsonWriter::MaxDepth; ++i) w.BeginArray();
  EXPECT_THROW(w.BeginArray(), std::length_error);
  EXPECT_THROW(w.BeginObject(), std::length_error);
  for (int i = 0; i < JsonWriter::MaxDepth; ++i) w.EndArray();
  EXPECT_EQ(w.Text(), std::string(64, '[') + std::string(64, ']'));
  EXPECT_THROW(w.EndArray(), std::logic_error);
}

} // namespace
} // namespace tevko::ir
