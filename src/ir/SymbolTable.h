// The interner of one compilation: every distinct name gets one entry, made
// on first use and kept, unmoved, as long as the table lives. Whoever starts
// a compilation makes the table and hands it to the generator and the
// optimiser; every ProgramIR built with it holds it, so no record outlives
// the entries its names point to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ir/NameHash.h"
#include "ir/Symbol.h"

namespace tevko::ir {

class SymbolTable {
public:
  SymbolTable() = default;
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;
  ~SymbolTable();

  // The symbol of `text`: the entry made the first time this text was
  // interned, or a new one with the next id.
  Symbol Intern(std::string_view text) { return Intern(text, HashOf(text)); }
  // The same, with HashOf(text) computed by the caller.
  Symbol Intern(std::string_view text, std::uint32_t hash);
  // The symbol of `text` if it was interned already, else the empty handle.
  Symbol Find(std::string_view text) const { return Find(text, HashOf(text)); }
  Symbol Find(std::string_view text, std::uint32_t hash) const;
  // How many entries there are: every id is below this.
  std::uint32_t Size() const { return size_; }

  // Names made of a fixed stem and a counter ("tmp_41", "L_7"), of which a
  // program has one or two per instruction. `Stem` gives the family of a
  // stem (the same one each time it is asked); `Numbered` the symbol of the
  // stem followed by `number` in decimal: the same entry Intern gives that
  // text, found at its number's place in chunks kept for the family instead
  // of through the hash index, which such names never enter unless they
  // were interned as text. Numbers come nearly in order, so making one
  // touches the memory the last one did, where the hash index would put each
  // at a random place.
  std::uint32_t Stem(std::string_view stem);
  Symbol Numbered(std::uint32_t stem, std::uint32_t number);

  // For the operand table (OperandTable.h): the list it keeps for the family
  // of a name made by number, and the name's number; null for a name with
  // its text. The table finds a family's temporaries by their numbers.
  static std::vector<std::uint32_t>* TemporaryBlocks(const Symbol& symbol, std::uint32_t& number) {
    const Head* entry = symbol.entry_;
    if (entry == nullptr || !entry->IsNumbered()) return nullptr;
    const AreaHeader& area = AreaOf(entry);
    number = NumberAt(area, entry);
    return &area.Owner->families_[area.Family].TemporaryBlocks;
  }

  // For the writer of names: whether `symbol` is a numbered name, and if so
  // its stem and number, whose text is the stem and the number's digits.
  // The stem's characters may be read kStemRoom at a time, in one copy.
  static constexpr std::size_t kStemRoom = 32;
  static bool NumberedParts(const Symbol& symbol, std::string_view& stem, std::uint32_t& number) {
    const Head* entry = symbol.entry_;
    if (entry == nullptr || !entry->IsNumbered()) return false;
    const AreaHeader& area = AreaOf(entry);
    const Family& family = area.Owner->families_[area.Family];
    stem = std::string_view(family.Padded, family.Stem.size());
    number = NumberAt(area, entry);
    return true;
  }

  // The hash every entry keeps (Symbol::Hash): a function of the text alone.
  // Names are short identifiers and dotted paths, interned millions of times
  // per compilation: eight bytes at a time with one multiply each, inlined.
  static std::uint32_t HashOf(std::string_view text);

private:
  friend class Symbol;
  using Entry = Symbol::Entry;
  using Head = Symbol::Head;

  // A chunk of a family's numbered entries: its header, then the entries of
  // kPerArea numbers from First on, each at its number's place; a place not
  // made yet is zero, and one whose name was interned as text before its
  // family was made holds no id and, as its hash, the place of that text's
  // entry in the chunks of texts.
  struct AreaHeader {
    SymbolTable* Owner;
    std::uint32_t Family;
    std::uint32_t First;
  };
  static_assert(sizeof(Head) == 8 && sizeof(AreaHeader) == 2 * sizeof(Head));
  static constexpr std::uint32_t kPerArea = (Symbol::kChunkBytes - sizeof(AreaHeader)) / sizeof(Head);
  // Larger numbers are names of their own, in the hash index.
  static constexpr std::uint32_t kMaxNumber = 1u << 27;
  static const AreaHeader& AreaOf(const Head* entry) {
    return *reinterpret_cast<const AreaHeader*>(reinterpret_cast<std::uintptr_t>(entry) & ~(Symbol::kChunkBytes - 1));
  }
  static std::uint32_t NumberAt(const AreaHeader& area, const Head* entry) {
    const auto first = reinterpret_cast<const Head*>(&area + 1);
    return area.First + static_cast<std::uint32_t>(entry - first);
  }

  // A chunk: the owning table, then entries, each with its text, as many as
  // fit. A name too long for a chunk gets one of its own, a multiple of the
  // chunk size, so the owner is still found by masking the entry's address.
  struct ChunkHeader {
    SymbolTable* Owner;
  };
  static_assert(sizeof(ChunkHeader) % alignof(Entry) == 0, "the first entry follows the header aligned");
  static constexpr std::size_t kAlign = alignof(Entry);
  static constexpr std::size_t BytesFor(std::size_t length) {
    return (sizeof(Entry) + length + 1 + kAlign - 1) & ~(kAlign - 1);
  }

  // An index slot: the entry's hash beside where the entry is, so a probe
  // passes over the other names in the slot run without touching their
  // entries. The place is the chunk's number and the entry's offset in it
  // in units of kAlign, split at a power of two; 0 is an empty slot (no
  // entry sits at offset 0, where the header is).
  struct Slot {
    std::uint32_t Hash;
    std::uint32_t Place;
  };
  static constexpr std::uint32_t kPlaceBits = 13;
  static_assert((Symbol::kChunkBytes / kAlign) <= (1u << kPlaceBits));
  static constexpr std::size_t kMaxChunks = std::size_t{1} << (32 - kPlaceBits);
  static constexpr std::size_t kFirstSlots = 64;

  const Entry& AtPlace(std::uint32_t place) const {
    return *reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(chunks_[place >> kPlaceBits]) +
                                           (place & ((1u << kPlaceBits) - 1)) * kAlign);
  }
  std::uint32_t PlaceOf(const Entry& entry) const {
    const auto at = reinterpret_cast<std::uintptr_t>(&entry);
    const std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(chunks_.back());
    return (static_cast<std::uint32_t>(chunks_.size() - 1) << kPlaceBits) |
           static_cast<std::uint32_t>((at - chunk) / kAlign);
  }
  static bool SameText(const Entry& entry, std::string_view text);
  static bool SameChars(const char* a, const char* b, std::size_t n);
  // Makes the entry of a text not interned yet, whose probe ended at the
  // empty slot `at`.
  Symbol Add(std::string_view text, std::uint32_t hash, std::size_t at);
  // The place of `text`'s entry in the hash index, or 0.
  std::uint32_t ProbePlace(std::string_view text, std::uint32_t hash) const;
  // The entry of `text` in the hash index, or null.
  const Entry* Probe(std::string_view text, std::uint32_t hash) const;
  // A new entry with the next id, in no index yet, in the last chunk. A
  // short name that fits the chunk is placed inline; the rest, and a new
  // chunk, by NewEntrySlowly.
  Entry& NewEntry(std::string_view text, std::uint32_t hash);
  Entry& NewEntrySlowly(std::string_view text, std::uint32_t hash);
  // The place of `number` among `family`'s numbered entries, or null
  // where its chunk is not made.
  static Head* AreaPlace(const std::vector<AreaHeader*>& areas, std::uint32_t number) {
    const std::size_t at = number / kPerArea;
    if (at >= areas.size() || areas[at] == nullptr) return nullptr;
    return reinterpret_cast<Head*>(areas[at] + 1) + number % kPerArea;
  }
  // The entry a numbered place stands for: its own, or that of the text
  // interned before the family; null where neither is.
  const Head* AtAreaPlace(const Head* place) const {
    if (place == nullptr || place->IsNumbered()) return place;
    return place->Hash != 0 ? &AtPlace(place->Hash) : nullptr;
  }
  // The place of `number`, its chunk made (zeroed) where it was not.
  Head& NewAreaPlace(std::uint32_t family, std::uint32_t number);
  // `bytes` of the last chunk, or of a new one where they do not fit.
  char* Room(std::size_t bytes);
  // The text of a numbered entry without one of its own: spelt on first
  // asking, kept as long as the table lives.
  std::string_view Spelling(const Head& entry);
  // For a text whose probe of the hash index failed: the entry a family
  // made by number for it, or null; `family` is set to the index of the
  // family whose form the text has (the count of families when none).
  // The text's stem is what comes before its last digits, looked up by its
  // length: as cheap for a name that ends in digits as for any other.
  const Head* NumberedEntry(std::string_view text, std::size_t& family) const;
  const Head* NumberedEntry(std::string_view text) const;
  // The same, for a text about to be interned: a text of a family's form
  // that no number made is counted as entering the hash index.
  const Head* NumberedOrCounted(std::string_view text);
  // Doubles the index and places every entry again.
  void Grow();

  std::vector<ChunkHeader*> chunks_;
  // Bytes used of the last chunk, and its size.
  std::size_t used_ = 0;
  std::size_t chunkSize_ = 0;
  std::uint32_t size_ = 0;
  // How many entries the hash index holds (numbered ones may be missing).
  std::uint32_t indexed_ = 0;
  // The entries by their hash: open addressing with linear probing, the size
  // a power of two (empty until the first name), at most half full.
  std::vector<Slot> slots_;
  // The entries of the index whose text ends in a digit, the only ones a
  // family made later can have among its names: each one's place and the
  // length of its text before the last digits. Stem reads the entries of
  // its stem's length only, instead of every entry.
  struct DigitEnded {
    std::uint32_t Place;
    std::uint32_t StemLength;
  };
  std::vector<DigitEnded> digitEnded_;

  // The numbered names of one stem. A text counts as one when it is the
  // stem and at most kMaxDigits digits without a leading zero; longer
  // numbers are left to the hash index. A stem ends in something other than
  // a digit, so a text's digits at its end tell where its stem ends, and the
  // forms of two stems never meet.
  static constexpr std::size_t kMaxDigits = 9;
  static constexpr std::size_t kMaxStem = kStemRoom;
  struct Family {
    std::string Stem;
    // The chunks of its numbered entries, by number / kPerArea.
    std::vector<AreaHeader*> Areas;
    // How many names of this form were interned as text, so sit in the hash
    // index only: while there are none, a number not in Areas is a new name.
    std::uint32_t Hashed = 0;
    // The text of the number last spelt (the stem and its digits), from
    // which the next number's is made by adding one to the digits in place.
    std::uint32_t LastNumber = 0;
    std::uint32_t LastSize = 0;  // 0 until a number is spelt
    char Last[kMaxStem + 11] = {};
    // The stem, and room to read it kStemRoom at a time.
    char Padded[kStemRoom] = {};
    // The texts of entries without their own, once asked for: blocks of
    // kSpeltPerBlock numbers, made when one of their numbers is first
    // spelt, each text in a slot of SpeltBytes at its number's place, after
    // a byte that holds its length (0 in a slot not spelt yet).
    std::vector<std::unique_ptr<char[]>> Spelt;
    std::size_t SpeltBytes = 0;
    // The next family whose stem has this one's length, plus one; 0 ends.
    std::uint32_t NextOfLength = 0;
    // Kept by the operand table (TemporaryBlocks).
    std::vector<std::uint32_t> TemporaryBlocks;
  };
  static constexpr std::uint32_t kSpeltPerBlock = 256;
  // Spells `number` after the family's stem in family.Last, from the last
  // number's text when `number` follows it.
  static std::string_view Spell(Family& family, std::uint32_t number);
  // The number `text` spells after `family`'s stem, or -1 when it is not
  // one of its names.
  static std::int64_t NumberIn(const Family& family, std::string_view text);
  // The family of a stem: the one of the text's length first, the rest
  // after it by NextOfLength; either way the index plus one, 0 for none.
  std::uint32_t FamilyOfStem(std::string_view stem) const;
  std::vector<Family> families_;
  std::uint32_t firstOfLength_[kMaxStem + 1] = {};
};

inline std::uint32_t SymbolTable::HashOf(std::string_view text) {
  // The compiler's one name hash, folded to the 32 bits an entry keeps.
  return static_cast<std::uint32_t>(NameHash::Of(text));
}

inline bool SymbolTable::SameText(const Entry& entry, std::string_view text) {
  const std::size_t n = text.size();
  if (entry.Length != n) return false;
  return SameChars(entry.Chars(), text.data(), n);
}

inline bool SymbolTable::SameChars(const char* a, const char* b, std::size_t n) {
  // Most names are short: two overlapping words instead of a call.
  if (n >= 8 && n <= 16)
    return NameHash::Load8(a) == NameHash::Load8(b) && NameHash::Load8(a + n - 8) == NameHash::Load8(b + n - 8);
  if (n >= 4 && n < 8)
    return NameHash::Load4(a) == NameHash::Load4(b) && NameHash::Load4(a + n - 4) == NameHash::Load4(b + n - 4);
  if (n < 4) return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  return std::memcmp(a, b, n) == 0;
}

inline SymbolTable::Entry& SymbolTable::NewEntry(std::string_view text, std::uint32_t hash) {
  // Most names are short: the text is copied in two overlapping words
  // instead of a call, as SameText compares them.
  const std::size_t n = text.size();
  const std::size_t bytes = BytesFor(n);
  if (n < 4 || n > 16 || used_ + bytes > chunkSize_) [[unlikely]]
    return NewEntrySlowly(text, hash);
  char* at = reinterpret_cast<char*>(chunks_.back()) + used_;
  used_ += bytes;
  auto* entry = ::new (at) Entry{{size_, hash}, static_cast<std::uint32_t>(n)};
  char* chars = at + sizeof(Entry);
  const char* from = text.data();
  if (n >= 8) {
    const std::uint64_t head = NameHash::Load8(from);
    const std::uint64_t tail = NameHash::Load8(from + n - 8);
    std::memcpy(chars, &head, 8);
    std::memcpy(chars + n - 8, &tail, 8);
  } else {
    const std::uint32_t head = NameHash::Load4(from);
    const std::uint32_t tail = NameHash::Load4(from + n - 4);
    std::memcpy(chars, &head, 4);
    std::memcpy(chars + n - 4, &tail, 4);
  }
  chars[n] = '\0';
  ++size_;
  return *entry;
}

inline Symbol SymbolTable::Intern(std::string_view text, std::uint32_t hash) {
  if (slots_.empty()) {
    if (!families_.empty())
      if (const Head* numbered = NumberedOrCounted(text)) return Symbol(numbered);
    return Add(text, hash, 0);
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot.Place == 0) {
      if (!families_.empty()) [[unlikely]]
        if (const Head* numbered = NumberedOrCounted(text)) return Symbol(numbered);
      return Add(text, hash, i);
    }
    if (slot.Hash == hash) {
      const Entry& entry = AtPlace(slot.Place);
      if (SameText(entry, text)) return Symbol(&entry);
    }
  }
}

} // namespace tevko::ir
