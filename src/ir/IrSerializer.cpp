#include "ir/IrSerializer.h"


#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/JsonWriter.h"
#include "ir/OutputFile.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"
#include "ir/Vtable.h"

namespace tevko::ir {

namespace {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsNullable : std::false_type {};
template <class T>
struct IsNullable<Ref<T>> : std::true_type {};
template <class T>
struct IsNullable<SharedList<T>> : std::true_type {};

// The fixed texts of one record kind, made at compile time from its table
// row: `,{"$t":"tag"` to open it tagged, and `,"name":` for each member (its
// first letter lower-cased). Each text starts with the comma the writer drops
// where none is due, and the block is padded so that the writer may read a
// whole piece from any text's start.
template <class R>
struct RecordTexts {
  static constexpr std::size_t kOpenPrefix = 9;  // ,{"$t":"
  static constexpr std::size_t TextBytes() {
    std::size_t n = kOpenPrefix + R::kTag.size() + 1;
    for (const MemberInfo& m : R::kMembers) n += m.Name.size() + 4;
    return n;
  }
  static constexpr std::size_t kBytes = TextBytes() + JsonWriter::kPieceRoom;

  std::array<char, kBytes> chars{};
  // Text k runs from starts[k] to starts[k + 1]: the opening first, then the
  // members in table order.
  std::array<std::uint16_t, R::kMemberCount + 2> starts{};

  constexpr RecordTexts() {
    std::size_t at = 0;
    auto put = [&](std::string_view text) {
      for (const char c : text) chars[at++] = c;
    };
    put(",{\"$t\":\"");
    put(R::kTag);  // tags are plain lower-case words
    put("\"");
    for (std::size_t k = 0; k < R::kMemberCount; ++k) {
      starts[k + 1] = static_cast<std::uint16_t>(at);
      const std::string_view name = R::kMembers[k].Name;
      put(",\"");
      // Record member names are C++ identifiers: nothing to escape, only the
      // first letter to lower-case.
      chars[at++] = name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
      put(name.substr(1));
      put("\":");
    }
    starts[R::kMemberCount + 1] = static_cast<std::uint16_t>(at);
  }

  constexpr std::size_t Size(std::size_t k) const { return starts[k + 1] - starts[k]; }
  constexpr bool FitsPieces() const {
    for (std::size_t k = 0; k <= R::kMemberCount; ++k)
      if (Size(k) > JsonWriter::kPieceRoom) return false;
    return true;
  }
};

template <class R>
inline constexpr RecordTexts<R> kTextsOf{};

// The most characters the fixed part of a value of each member category
// takes: numbers, quotes, the words true, false and null, and for an operand
// its whole text but the names in it. Texts and lists make room for what they
// add themselves.
constexpr std::size_t FixedValueBytes(MemberCategory category);

template <class R>
constexpr std::size_t FixedRecordBytes() {
  std::size_t n = kTextsOf<R>.TextBytes() + 1;  // the closing brace
  for (const MemberInfo& m : R::kMembers) n += FixedValueBytes(m.Category);
  return n;
}

constexpr std::size_t FixedOperandBytes() {
  std::size_t most = 0;
#define TEVKO_VAL(Kind, ...) most = std::max(most, FixedRecordBytes<Kind>());
#include "ir/Operands.def"
  return most;
}

constexpr std::size_t FixedValueBytes(MemberCategory category) {
  switch (category) {
  case MemberCategory::I32:
  case MemberCategory::DType:
  case MemberCategory::BinOp:
  case MemberCategory::UnOp: return JsonWriter::kIntegerRoom;
  case MemberCategory::F64: return 0;  // written with room of its own
  case MemberCategory::Bool: return 5;
  case MemberCategory::Str:
  case MemberCategory::OptStr:
  case MemberCategory::SharedStr:
  case MemberCategory::Sym:
  case MemberCategory::OptSym: return 0;
  case MemberCategory::Val:
  case MemberCategory::Var: return FixedOperandBytes();
  // "null", or the brackets with one operand: each further one makes room
  // for itself.
  case MemberCategory::ValList: return FixedOperandBytes() + 3;
  case MemberCategory::I32List: return 4;
  }
  return 0;
}

// The room a record's text keeps ahead of its cursor: enough for the fixed
// part of any record (an instruction with its operands) and the fixed-size
// copies that write it, so only texts and lists test for room.
constexpr std::size_t kRecordRoom = 2048;

// The most characters of an operand's text kept to be copied whole again;
// the copy is of this many bytes, whatever the text's length.
constexpr std::size_t kOperandTextBytes = 56;

template <class R>
constexpr bool FitsRecordRoom() {
  return kTextsOf<R>.FitsPieces() &&
         FixedRecordBytes<R>() + std::max(JsonWriter::kPieceRoom, kOperandTextBytes) <= kRecordRoom;
}

// Records listed in the kind tables (operands, instructions) carry their
// member table; the hand-written ones (the program, functions, vtables) do not.
template <class R>
concept HasMemberTable = requires { R::kMembers; };

// Walks the records through their member visitors, so the member order and
// names come from the record definitions and the kind tables alone.
class DocumentWriter {
public:
  explicit DocumentWriter(JsonWriter& w) : w_(w) {}

  // Records: members in declaration order, names with the first letter
  // lower-cased, absent references left out.
  template <class R>
  void Record(const R& record) {
    w_.BeginObject();
    if constexpr (HasMemberTable<R>) {
      TableMembers(record);
    } else {
      record.ForEachMember([&](std::string_view name, const auto& value) {
        Member(value, [&] { w_.LowerFirstName(name); });
      });
    }
    w_.EndObject();
  }

  void Value(std::int32_t v) { w_.Int(v); }
  void Value(double v) { w_.Double(v); }
  void Value(bool v) { w_.Bool(v); }
  void Value(const std::string& v) { w_.String(v); }
  void Value(const SharedText& v) { w_.String(v.View()); }
  void Value(const Symbol& v) { w_.String(v.Text()); }
  // Enumerations by number, also values outside the enumeration.
  void Value(DataType v) { w_.Int(static_cast<std::int32_t>(v)); }
  void Value(BinaryOp v) { w_.Int(static_cast<std::int32_t>(v)); }
  void Value(UnaryOp v) { w_.Int(static_cast<std::int32_t>(v)); }

  void Value(const ValPtr& v) {
    if (!v) return w_.Null();
    char* p = w_.BeginValue(kRecordRoom);
    w_.EndValueAt(Put(p, v));
  }
  void Value(const Instr& i) {
    if (!i) return w_.Null();
    char* p = w_.BeginValue(kRecordRoom);
    w_.EndValueAt(Visit(*i, [&](const auto& x) { return PutRecord(p, x); }));
  }
  // Declared as Variable itself ("globals", a virtual call's "self"): no tag.
  void Value(const VariablePtr& v) {
    if (!v) return w_.Null();
    Record(*v);
  }

  // A function through the cursor, its body included. A program has many
  // functions: their member names are made once.
  void Value(const Function& f) {
    if (functionNames_.empty()) functionNames_ = NameTexts(f);
    char* p = w_.BeginValue(kRecordRoom);
    *p++ = '{';
    bool first = true;
    std::size_t k = 0;
    f.ForEachMember([&](std::string_view name, const auto& value) {
      const NameText& text = functionNames_[k++];
      if constexpr (IsOptional<std::decay_t<decltype(value)>>::value)
        if (!value) return;
      p = w_.RoomAt(p, kRecordRoom + name.size());
      if (text.Size != 0) {
        p = PutPiece(p, text.Chars.data() + (first ? 1 : 0), text.Size - (first ? 1 : 0));
      } else {
        if (!first) *p++ = ',';
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        if (!name.empty() && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        p += name.size();
        *p++ = '"';
        *p++ = ':';
      }
      first = false;
      if constexpr (IsOptional<std::decay_t<decltype(value)>>::value) p = Put(p, *value);
      else p = Put(p, value);
    });
    *p++ = '}';
    w_.EndValueAt(p);
  }
  void Value(const VtableSpec& s) { Record(s); }
  void Value(const VtableEntry& e) { Record(e); }

  template <class T>
  void Value(const SharedList<T>& list) {
    if (!list) return w_.Null();
    w_.BeginArray();
    for (const T& item : *list) Value(item);
    w_.EndArray();
  }
  template <class T>
  void Value(const std::vector<T>& items) {
    w_.BeginArray();
    for (const T& item : items) Value(item);
    w_.EndArray();
  }
  void Value(const StringSet& set) {
    w_.BeginArray();
    for (const std::string& item : set) w_.String(item);
    w_.EndArray();
  }
  // Maps: keys exactly as stored, entries in insertion order.
  template <class V>
  void Value(const OrderedMap<std::string, V>& map) {
    w_.BeginObject();
    for (const auto& [key, value] : map) {
      w_.Name(key);
      Value(value);
    }
    w_.EndObject();
  }

private:
  // An operand or instruction written through a cursor `p` with kRecordRoom
  // characters of room: its members' names are the kind's fixed texts, each
  // with its comma (the tag always comes first), copied whole; only texts and
  // lists make room of their own. Returns the end of the record's text.
  template <class R>
  char* PutRecord(char* p, const R& record) {
    static_assert(FitsRecordRoom<R>());
    constexpr const RecordTexts<R>& texts = kTextsOf<R>;
    p = PutPiece(p, texts.chars.data() + 1, texts.Size(0) - 1);
    std::size_t k = 1;
    record.ForEachMember([&](std::string_view, const auto& value) {
      const char* name = texts.chars.data() + texts.starts[k];
      const std::size_t size = texts.Size(k);
      ++k;
      if constexpr (IsOptional<std::decay_t<decltype(value)>>::value) {
        if (!value) return;
        p = Put(PutPiece(p, name, size), *value);
      } else {
        if constexpr (IsNullable<std::decay_t<decltype(value)>>::value)
          if (!value) return;
        p = Put(PutPiece(p, name, size), value);
      }
    });
    *p++ = '}';
    return p;
  }
  // A Variable where it is declared as such: no tag, its members named
  // without one before them.
  char* PutUntagged(char* p, const Variable& v) {
    constexpr const RecordTexts<Variable>& texts = kTextsOf<Variable>;
    static_assert(Variable::kMemberCount == 2);
    *p++ = '{';
    p = Put(PutPiece(p, texts.chars.data() + texts.starts[1] + 1, texts.Size(1) - 1), v.Name.Get());
    p = Put(PutPiece(p, texts.chars.data() + texts.starts[2], texts.Size(2)), v.Type);
    *p++ = '}';
    return p;
  }
  static char* PutPiece(char* p, const char* text, std::size_t size) {
    std::memcpy(p, text, JsonWriter::kPieceRoom - 1);
    return p + size;
  }
  static char* PutNull(char* p) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }

  static char* Put(char* p, std::int32_t v) { return JsonWriter::PutInt(p, v); }
  static char* Put(char* p, DataType v) { return JsonWriter::PutInt(p, static_cast<std::int32_t>(v)); }
  static char* Put(char* p, BinaryOp v) { return JsonWriter::PutInt(p, static_cast<std::int32_t>(v)); }
  static char* Put(char* p, UnaryOp v) { return JsonWriter::PutInt(p, static_cast<std::int32_t>(v)); }
  static char* Put(char* p, bool v) {
    std::memcpy(p, v ? "true" : "false", 5);
    return p + (v ? 4 : 5);
  }
  char* Put(char* p, double v) {
    std::string text;  // throws for NaN and the infinities
    JsonWriter::AppendDouble(text, v);
    p = w_.RoomAt(p, text.size() + kRecordRoom);
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  char* Put(char* p, std::string_view v) {
    p = w_.RoomAt(p, JsonWriter::kEscapedRoom * v.size() + 2 + kRecordRoom);
    return JsonWriter::PutString(p, v);
  }
  char* Put(char* p, const std::string& v) { return Put(p, std::string_view(v)); }
  // A source line's text and its file's name, at each of the line's records.
  char* Put(char* p, const SharedText& v) { return PutKept(p, v.View()); }
  // A name is written many times (a temporary at each use, a variable at
  // each access).
  char* Put(char* p, const Symbol& v) {
    // A temporary or a label: its stem (plain in every family the
    // generator has) and its number, with no text of its own to copy.
    std::string_view stem;
    std::uint32_t number = 0;
    if (SymbolTable::NumberedParts(v, stem, number)) return PutNumbered(p, stem, number);
    return PutKept(p, v.Text());
  }
  // A text that stays where it is while the program lives: whether it needs
  // escaping is remembered by where it is and how long, one slot per place,
  // so a text met again is copied, not scanned. The first time it is written
  // escaped, which tells whether anything was.
  char* PutKept(char* p, std::string_view text) {
    const auto key = reinterpret_cast<std::uintptr_t>(text.data());
    PlainSlot& slot = plainSlots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kPlainSlotBits)];
    if (slot.Key == key && slot.Size == text.size()) {
      if (!slot.Plain) return Put(p, text);
      p = w_.RoomAt(p, text.size() + 2 + kRecordRoom);
      return JsonWriter::PutPlainString(p, text);
    }
    p = w_.RoomAt(p, JsonWriter::kEscapedRoom * text.size() + 2 + kRecordRoom);
    char* end = JsonWriter::PutString(p, text);
    // Every escape is longer than the bytes it stands for: the text came out
    // as it is exactly when it came out no longer, quotes aside. (A text too
    // long for the size kept is never met again: no size matches it.)
    slot = PlainSlot{key, static_cast<std::uint32_t>(text.size()), static_cast<std::size_t>(end - p) == text.size() + 2};
    return end;
  }
  char* PutNumbered(char* p, std::string_view stem, std::uint32_t number) {
    if (!IsPlainStem(stem)) return Put(p, std::string_view(std::string(stem) + std::to_string(number)));
    p = w_.RoomAt(p, SymbolTable::kStemRoom + JsonWriter::kIntegerRoom + 2 + kRecordRoom);
    *p++ = '"';
    std::memcpy(p, stem.data(), SymbolTable::kStemRoom);
    p = JsonWriter::PutInt(p + stem.size(), number);
    *p++ = '"';
    return p;
  }
  // An operand is one record per value (a variable, a temporary, a
  // constant), written at each of its uses, mostly a few instructions apart:
  // its text is kept by its cell, one slot per place, and copied whole when
  // the same record comes again.
  char* Put(char* p, const ValPtr& v) {
    if (!v) return PutNull(p);
    OperandText& slot = operandTexts_[v.Cell() & (kOperandTextSlots - 1)];
    if (slot.Cell == v.Cell()) {
      std::memcpy(p, slot.Chars, sizeof slot.Chars);
      return p + slot.Size;
    }
    char* end = Visit(*v, [&](const auto& x) { return PutRecord(p, x); });
    const auto size = static_cast<std::size_t>(end - p);
    if (size <= sizeof slot.Chars) {
      // The whole slot, a fixed-size copy, as it is copied out: the room
      // ahead of the cursor covers the bytes past the text.
      std::memcpy(slot.Chars, p, sizeof slot.Chars);
      slot.Cell = v.Cell();
      slot.Size = static_cast<std::uint32_t>(size);
    }
    return end;
  }
  char* Put(char* p, const VariablePtr& v) {
    if (!v) return PutNull(p);
    return PutUntagged(p, *v);
  }
  char* Put(char* p, const std::vector<std::string>& items) {
    *p++ = '[';
    bool first = true;
    for (const std::string& item : items) {
      if (!first) *p++ = ',';
      first = false;
      p = Put(p, item);
    }
    *p++ = ']';
    return p;
  }
  // A body: the text is handed on between instructions once a chunk of it
  // is pending. Whether room or a chunk is due is one comparison per
  // instruction.
  char* Put(char* p, const std::vector<Instr>& body) {
    *p++ = '[';
    bool first = true;
    std::size_t quiet = w_.QuietUntil(kRecordRoom);
    for (const Instr& i : body) {
      if (static_cast<std::size_t>(p - w_.Base()) >= quiet) {
        p = w_.RoomAt(w_.Checkpoint(p), kRecordRoom);
        quiet = w_.QuietUntil(kRecordRoom);
      }
      if (!first) *p++ = ',';
      first = false;
      p = i ? Visit(*i, [&](const auto& x) { return PutRecord(p, x); }) : PutNull(p);
    }
    p = w_.RoomAt(p, kRecordRoom);
    *p++ = ']';
    return p;
  }
  char* Put(char* p, const ValList& list) {
    if (!list) return PutNull(p);
    *p++ = '[';
    bool first = true;
    for (const ValPtr& item : *list) {
      p = w_.RoomAt(p, kRecordRoom);
      if (!first) *p++ = ',';
      first = false;
      p = Put(p, item);
    }
    *p++ = ']';
    return p;
  }
  char* Put(char* p, const IntList& list) {
    if (!list) return PutNull(p);
    p = w_.RoomAt(p, (JsonWriter::kIntegerRoom + 1) * list->size() + kRecordRoom);
    *p++ = '[';
    bool first = true;
    for (const std::int32_t item : *list) {
      if (!first) *p++ = ',';
      first = false;
      p = JsonWriter::PutInt(p, item);
    }
    *p++ = ']';
    return p;
  }

  // Members named from the record kind's fixed texts.
  template <class R>
  void TableMembers(const R& record) {
    constexpr const RecordTexts<R>& texts = kTextsOf<R>;
    std::size_t k = 1;
    record.ForEachMember([&](std::string_view, const auto& value) {
      const std::size_t at = texts.starts[k];
      const std::size_t size = texts.Size(k);
      ++k;
      Member(value, [&] { w_.Key(texts.chars.data() + at, size); });
    });
  }

  // One member: its name (written by `name`) and value, or nothing for an
  // absent one.
  template <class T, class WriteName>
  void Member(const T& value, const WriteName& name) {
    if constexpr (IsOptional<T>::value) {
      if (!value) return;  // absent: neither name nor value
      name();
      Value(*value);
    } else if constexpr (IsNullable<T>::value) {
      if (!value) return;
      name();
      Value(value);  // the handle type decides whether a tag is written
    } else {
      name();
      Value(value);
    }
  }

  // A member name as JsonWriter::Key takes it (`,"name":`, padded for its
  // fixed-size copy); size 0 for a name too long for one.
  struct NameText {
    std::array<char, JsonWriter::kPieceRoom + 1> Chars{};
    std::size_t Size = 0;
  };
  template <class R>
  static std::vector<NameText> NameTexts(const R& record) {
    std::vector<NameText> texts;
    record.ForEachMember([&](std::string_view name, const auto&) {
      NameText& text = texts.emplace_back();
      if (name.empty() || name.size() + 4 > JsonWriter::kPieceRoom) return;
      text.Chars[0] = ',';
      text.Chars[1] = '"';
      std::memcpy(text.Chars.data() + 2, name.data(), name.size());
      if (name[0] >= 'A' && name[0] <= 'Z') text.Chars[2] = static_cast<char>(name[0] - 'A' + 'a');
      text.Chars[name.size() + 2] = '"';
      text.Chars[name.size() + 3] = ':';
      text.Size = name.size() + 4;
    });
    return texts;
  }

  JsonWriter& w_;
  std::vector<NameText> functionNames_;
  // Kept texts by their address and size (a symbol's or a shared text's
  // characters stay where they are while the program lives): whether each
  // is written as it is. Key 0 is no text.
  struct PlainSlot {
    std::uintptr_t Key = 0;
    std::uint32_t Size = 0;
    bool Plain = false;
  };
  static constexpr unsigned kPlainSlotBits = 10;
  std::vector<PlainSlot> plainSlots_ = std::vector<PlainSlot>(std::size_t(1) << kPlainSlotBits);
  // Stems of numbered names found plain (a program has two), by where
  // their text is.
  bool IsPlainStem(std::string_view stem) {
    for (const std::string_view known : plainStems_)
      if (known.data() == stem.data() && known.size() == stem.size()) return true;
    if (!JsonWriter::NeedsNoEscape(stem)) return false;
    plainStems_[nextPlainStem_++ % plainStems_.size()] = stem;
    return true;
  }
  std::array<std::string_view, 4> plainStems_{};
  std::size_t nextPlainStem_ = 0;
  // Operands' texts by their cell (0, no record, is an empty slot); a text
  // longer than a slot holds is written each time. The copy out of a slot
  // is of the whole slot, which the record room ahead of the cursor takes.
  struct OperandText {
    char Chars[kOperandTextBytes];
    std::uint32_t Cell = 0;
    std::uint32_t Size = 0;
  };
  static constexpr std::size_t kOperandTextSlots = 1024;
  std::vector<OperandText> operandTexts_ = std::vector<OperandText>(kOperandTextSlots);
};

} // namespace

namespace {

// About how long the document is: around 100 bytes per instruction.
std::size_t ExpectedBytes(const ProgramIR& program) {
  std::size_t instructions = 0;
  for (const Function& f : program.Functions) instructions += f.Body.size();
  return 1024 + instructions * 100;
}

} // namespace

std::string IrSerializer::SerializeToString(const ProgramIR& program) {
  JsonWriter w;
  // Saves most of the regrowth copies.
  w.Reserve(ExpectedBytes(program));
  DocumentWriter doc(w);
  doc.Record(program);
  return w.Take();
}

void IrSerializer::Serialize(const ProgramIR& program, const std::filesystem::path& path) {
  // Opened first, so an unwritable path is reported before any work; a failed
  // rendering or write leaves whatever the path held before. The text goes to
  // the temporary file in chunks: the document (about 15 times the source) is
  // never in memory whole.
  OutputFile file(path);
  JsonWriter w;
  w.StreamTo([&file](std::string_view chunk) { file.WriteAll(chunk); }, kStreamChunkBytes, ExpectedBytes(program));
  DocumentWriter doc(w);
  doc.Record(program);
  w.Flush();
  file.Commit();
}

} // namespace tevko::ir
