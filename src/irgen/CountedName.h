// A generated name made of a fixed stem and a counter ("tmp_41", "L_7"),
// kept as text from one name to the next: the next number's digits come from
// adding one to the last one's in place, which costs a few characters where
// converting the number afresh costs a division per digit. Temporaries and
// labels are made for nearly every instruction.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tevko::irgen {

class CountedName {
public:
  // `stem` is a literal of at most kMaxStem characters.
  explicit CountedName(std::string_view stem) : StemLength(static_cast<std::uint8_t>(stem.size())) {
    std::copy(stem.begin(), stem.end(), Text);
    Text[StemLength] = '0';
  }

  // The stem followed by `number` (not negative) in decimal; valid until the
  // next call.
  std::string_view Of(std::int32_t number) {
    if (number == Number + 1) Increment();
    else if (number != Number) Convert(number);
    Number = number;
    return {Text, static_cast<std::size_t>(StemLength) + Digits};
  }

private:
  static constexpr std::size_t kMaxStem = 12;
  static constexpr std::size_t kMaxDigits = 10; // INT32_MAX

  void Increment() {
    char* const first = Text + StemLength;
    for (char* digit = first + Digits; digit != first;) {
      if (*--digit != '9') {
        ++*digit;
        return;
      }
      *digit = '0';
    }
    // All nines: one digit more, a one in front of the zeros.
    std::memmove(first + 1, first, Digits);
    *first = '1';
    ++Digits;
  }
  void Convert(std::int32_t number) {
    char* const first = Text + StemLength;
    Digits = static_cast<std::uint8_t>(std::to_chars(first, first + kMaxDigits, number).ptr - first);
  }

  char Text[kMaxStem + kMaxDigits];
  std::uint8_t StemLength;
  std::uint8_t Digits = 1;
  std::int32_t Number = 0; // the number the digits spell
};

} // namespace tevko::irgen
