#include "ir/SymbolTable.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace tevko::ir {

std::uint32_t Symbol::EmptyHash() { return SymbolTable::HashOf(std::string_view()); }

SymbolTable::~SymbolTable() {
  for (ChunkHeader* chunk : chunks_) ::operator delete(chunk, std::align_val_t(Symbol::kChunkBytes));
  for (const Family& family : families_)
    for (AreaHeader* area : family.Areas)
      if (area != nullptr) ::operator delete(area, std::align_val_t(Symbol::kChunkBytes));
}

char* SymbolTable::Room(std::size_t bytes) {
  if (chunks_.empty() || used_ + bytes > chunkSize_) {
    // An id with the top bit set would read as a numbered entry's; a chunk
    // holds fewer entries than it has bytes.
    if (chunks_.size() == kMaxChunks || size_ >= Head::kNumbered - Symbol::kChunkBytes)
      throw std::length_error("SymbolTable: too many names");
    const std::size_t needed = sizeof(ChunkHeader) + bytes;
    const std::size_t size = (needed + Symbol::kChunkBytes - 1) & ~(Symbol::kChunkBytes - 1);
    auto* chunk = static_cast<ChunkHeader*>(::operator new(size, std::align_val_t(Symbol::kChunkBytes)));
    chunk->Owner = this;
    chunks_.push_back(chunk);
    used_ = sizeof(ChunkHeader);
    chunkSize_ = size;
  }
  char* at = reinterpret_cast<char*>(chunks_.back()) + used_;
  used_ += bytes;
  // A chunk of its own for a long name takes nothing after it: an entry
  // past its first chunk size would find no table by its address.
  if (chunkSize_ > Symbol::kChunkBytes) chunkSize_ = used_;
  return at;
}

SymbolTable::Entry& SymbolTable::NewEntrySlowly(std::string_view text, std::uint32_t hash) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max() - Symbol::kChunkBytes)
    throw std::length_error("SymbolTable: name too long");
  char* at = Room(BytesFor(text.size()));
  auto* entry = ::new (at) Entry{{size_, hash}, static_cast<std::uint32_t>(text.size())};
  char* chars = at + sizeof(Entry);
  if (!text.empty()) std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  ++size_;
  return *entry;
}

std::string_view Symbol::SpelledText(const Head* entry) { return OwnerOf(entry)->Spelling(*entry); }

std::string_view SymbolTable::Spelling(const Head& entry) {
  const AreaHeader& area = AreaOf(&entry);
  Family& family = families_[area.Family];
  const std::uint32_t number = NumberAt(area, &entry);
  const std::size_t block = number / kSpeltPerBlock;
  if (block >= family.Spelt.size()) family.Spelt.resize(block + 1);
  if (family.Spelt[block] == nullptr) {
    // The length, the stem, the digits and a zero byte after them, as
    // entries have.
    family.SpeltBytes = (family.Stem.size() + kMaxDigits + 2 + 7) & ~std::size_t{7};
    family.Spelt[block] = std::make_unique<char[]>(kSpeltPerBlock * family.SpeltBytes);
  }
  char* const slot = family.Spelt[block].get() + (number % kSpeltPerBlock) * family.SpeltBytes;
  if (slot[0] == 0) {
    char* const text = slot + 1;
    family.Stem.copy(text, family.Stem.size());
    char* const end = std::to_chars(text + family.Stem.size(), slot + family.SpeltBytes, number).ptr;
    *end = '\0';
    slot[0] = static_cast<char>(end - text);
  }
  return std::string_view(slot + 1, static_cast<unsigned char>(slot[0]));
}

Symbol SymbolTable::Add(std::string_view text, std::uint32_t hash, std::size_t at) {
  // At most half full: most probes of the generator's tables ask for a name
  // that is not there, and a probe that fails walks the whole slot run.
  if ((static_cast<std::size_t>(indexed_) + 1) * 2 > slots_.size()) {
    Grow();
    const std::size_t mask = slots_.size() - 1;
    at = hash & mask;
    while (slots_[at].Place != 0) at = (at + 1) & mask;
  }
  const Entry& entry = NewEntry(text, hash);
  ++indexed_;
  slots_[at] = Slot{hash, PlaceOf(entry)};
  if (!text.empty() && static_cast<unsigned char>(text.back() - '0') <= 9) {
    std::size_t stem = text.size() - 1;
    while (stem != 0 && static_cast<unsigned char>(text[stem - 1] - '0') <= 9) --stem;
    digitEnded_.push_back({slots_[at].Place, static_cast<std::uint32_t>(stem)});
  }
  return Symbol(&entry);
}

std::uint32_t SymbolTable::ProbePlace(std::string_view text, std::uint32_t hash) const {
  if (slots_.empty()) return 0;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].Place != 0; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot.Hash == hash && SameText(AtPlace(slot.Place), text)) return slot.Place;
  }
  return 0;
}

const SymbolTable::Entry* SymbolTable::Probe(std::string_view text, std::uint32_t hash) const {
  const std::uint32_t place = ProbePlace(text, hash);
  return place != 0 ? &AtPlace(place) : nullptr;
}

Symbol SymbolTable::Find(std::string_view text, std::uint32_t hash) const {
  if (const Entry* entry = Probe(text, hash)) return Symbol(entry);
  return Symbol(NumberedEntry(text));
}

std::int64_t SymbolTable::NumberIn(const Family& family, std::string_view text) {
  const std::size_t stem = family.Stem.size();
  const std::size_t digits = text.size() - stem;
  if (text.size() <= stem || digits > kMaxDigits || !text.starts_with(family.Stem)) return -1;
  if (text[stem] == '0' && digits > 1) return -1;
  std::int64_t number = 0;
  for (const char c : text.substr(stem)) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::uint32_t SymbolTable::FamilyOfStem(std::string_view stem) const {
  if (stem.size() > kMaxStem) return 0;
  std::uint32_t at = firstOfLength_[stem.size()];
  while (at != 0 && !SameChars(families_[at - 1].Padded, stem.data(), stem.size()))
    at = families_[at - 1].NextOfLength;
  return at;
}

const SymbolTable::Head* SymbolTable::NumberedEntry(std::string_view text, std::size_t& family) const {
  family = families_.size();
  // A numbered name ends in a digit: most texts looked up and not found
  // (scoped names asked of a table) are of no family, which says so at once.
  if (text.empty() || static_cast<unsigned char>(text.back() - '0') > 9) return nullptr;
  // The number is read from its last digit on, as the digits are found.
  const char* const chars = text.data();
  std::size_t stem = text.size();
  std::size_t number = 0;
  std::size_t scale = 1;
  for (; stem != 0; --stem, scale *= 10) {
    const auto digit = static_cast<unsigned char>(chars[stem - 1] - '0');
    if (digit > 9) break;
    number += digit * scale;
  }
  const std::size_t digits = text.size() - stem;
  if (digits == 0 || digits > kMaxDigits || (chars[stem] == '0' && digits > 1)) return nullptr;
  // Most texts that end in digits have a stem of a length no family's has.
  if (stem > kMaxStem || firstOfLength_[stem] == 0) return nullptr;
  const std::uint32_t of = FamilyOfStem(text.substr(0, stem));
  if (of == 0) return nullptr;
  family = of - 1;
  if (number >= kMaxNumber) return nullptr;
  return AtAreaPlace(AreaPlace(families_[family].Areas, static_cast<std::uint32_t>(number)));
}

const SymbolTable::Head* SymbolTable::NumberedEntry(std::string_view text) const {
  std::size_t family = 0;
  return NumberedEntry(text, family);
}

const SymbolTable::Head* SymbolTable::NumberedOrCounted(std::string_view text) {
  std::size_t family = 0;
  const Head* entry = NumberedEntry(text, family);
  if (entry == nullptr && family < families_.size()) ++families_[family].Hashed;
  return entry;
}

std::uint32_t SymbolTable::Stem(std::string_view stem) {
  if (stem.size() > kMaxStem) throw std::invalid_argument("SymbolTable::Stem: stem too long");
  // "L_" and "L_1" would both claim "L_12": a stem ends in no digit.
  if (!stem.empty() && stem.back() >= '0' && stem.back() <= '9')
    throw std::invalid_argument("SymbolTable::Stem: the names of two stems would meet");
  if (const std::uint32_t known = FamilyOfStem(stem)) return known - 1;
  // Names of the form interned before the family was: they sit in the hash
  // index, where Numbered must look for them (no other family made one: the
  // forms of two families never meet).
  Family family;
  family.Stem = std::string(stem);
  stem.copy(family.Padded, stem.size());
  for (const DigitEnded name : digitEnded_)
    if (name.StemLength == stem.size() && NumberIn(family, AtPlace(name.Place).Text()) >= 0) ++family.Hashed;
  family.NextOfLength = firstOfLength_[stem.size()];
  families_.push_back(std::move(family));
  firstOfLength_[stem.size()] = static_cast<std::uint32_t>(families_.size());
  return static_cast<std::uint32_t>(families_.size() - 1);
}

std::string_view SymbolTable::Spell(Family& family, std::uint32_t number) {
  char* const text = family.Last;
  const std::size_t length = family.Stem.size();
  std::size_t size = family.LastSize;
  if (size != 0 && number != 0 && number - 1 == family.LastNumber) {
    // Numbers come in order: one added to the last number's digits, where
    // converting the number costs a division a digit.
    std::size_t at = size;
    while (at > length && text[at - 1] == '9') text[--at] = '0';
    if (at > length) {
      ++text[at - 1];
    } else {
      // All nines: a one in front of as many zeros.
      text[length] = '1';
      std::fill(text + length + 1, text + size + 1, '0');
      ++size;
    }
  } else {
    family.Stem.copy(text, length);
    size = static_cast<std::size_t>(std::to_chars(text + length, text + sizeof family.Last, number).ptr - text);
  }
  family.LastNumber = number;
  family.LastSize = static_cast<std::uint32_t>(size);
  return std::string_view(text, size);
}

SymbolTable::Head& SymbolTable::NewAreaPlace(std::uint32_t family, std::uint32_t number) {
  std::vector<AreaHeader*>& areas = families_[family].Areas;
  const std::size_t at = number / kPerArea;
  if (at >= areas.size()) areas.resize(at + 1, nullptr);
  if (areas[at] == nullptr) {
    void* memory = ::operator new(Symbol::kChunkBytes, std::align_val_t(Symbol::kChunkBytes));
    std::memset(memory, 0, Symbol::kChunkBytes);
    areas[at] = ::new (memory) AreaHeader{this, family, static_cast<std::uint32_t>(at * kPerArea)};
  }
  return reinterpret_cast<Head*>(areas[at] + 1)[number % kPerArea];
}

Symbol SymbolTable::Numbered(std::uint32_t stem, std::uint32_t number) {
  Family& family = families_[stem];
  Head* at = AreaPlace(family.Areas, number);
  if (const Head* made = AtAreaPlace(at)) return Symbol(made);
  const std::string_view name = Spell(family, number);
  // Too large a number for the family's chunks: an ordinary name.
  if (number >= kMaxNumber) return Intern(name);
  const std::uint32_t hash = HashOf(name);
  const std::uint32_t place = family.Hashed != 0 ? ProbePlace(name, hash) : 0;
  if (place == 0 && size_ >= Head::kNumbered) throw std::length_error("SymbolTable: too many names");
  Head& entry = at != nullptr ? *at : NewAreaPlace(stem, number);
  if (place != 0) {
    // Interned as text before the family was made: that entry it is.
    entry.Hash = place;
    return Symbol(&AtPlace(place));
  }
  entry = Head{size_++ | Head::kNumbered, hash};
  return Symbol(&entry);
}

void SymbolTable::Grow() {
  // The slots carry the hashes: placing them again reads no entry.
  std::vector<Slot> bigger(std::max<std::size_t>(kFirstSlots, slots_.size() * 2), Slot{0, 0});
  const std::size_t mask = bigger.size() - 1;
  for (const Slot slot : slots_) {
    if (slot.Place == 0) continue;
    std::size_t i = slot.Hash & mask;
    while (bigger[i].Place != 0) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_.swap(bigger);
}

} // namespace tevko::ir
