#include "ir/IrSerializer.h"


#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/JsonWriter.h"
#include "ir/OutputFile.h"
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
struct IsNullable<RecordPtr<T>> : std::true_type {};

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

  // Operands and instructions where the base type is declared: "$t" first.
  template <class R>
  void Tagged(const R& record) {
    constexpr const RecordTexts<R>& texts = kTextsOf<R>;
    static_assert(texts.FitsPieces());
    w_.BeginObjectWith(texts.chars.data(), texts.Size(0));
    TableMembers(record);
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
    Visit(*v, [&](const auto& x) { Tagged(x); });
  }
  void Value(const InstrPtr& i) {
    if (!i) return w_.Null();
    Visit(*i, [&](const auto& x) { Tagged(x); });
  }
  // Declared as Variable itself ("globals", a virtual call's "self"): no tag.
  void Value(const VariablePtr& v) {
    if (!v) return w_.Null();
    Record(*v);
  }

  void Value(const Function& f) { Record(f); }
  void Value(const VtableSpec& s) { Record(s); }
  void Value(const VtableEntry& e) { Record(e); }

  template <class T>
  void Value(const RecordPtr<const std::vector<T>>& list) {
    if (!list) return w_.Null();
    Value(*list);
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

  JsonWriter& w_;
};

} // namespace

std::string IrSerializer::SerializeToString(const ProgramIR& program) {
  JsonWriter w;
  // Around 100 bytes per instruction; saves most of the regrowth copies.
  std::size_t instructions = 0;
  for (const Function& f : program.Functions) instructions += f.Body.size();
  w.Reserve(1024 + instructions * 100);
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
  w.StreamTo([&file](std::string_view chunk) { file.WriteAll(chunk); }, kStreamChunkBytes);
  DocumentWriter doc(w);
  doc.Record(program);
  w.Flush();
  file.Commit();
}

} // namespace tevko::ir
