#include "ir/IrSerializer.h"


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
    Members(record);
    w_.EndObject();
  }

  // Operands and instructions where the base type is declared: "$t" first.
  template <class R>
  void Tagged(const R& record) {
    w_.BeginObject();
    w_.PlainName("$t");
    w_.PlainString(R::kTag);  // tags are plain lower-case words
    Members(record);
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
  template <class R>
  void Members(const R& record) {
    record.ForEachMember([&](std::string_view name, const auto& value) { Member(name, value); });
  }

  template <class T>
  void Member(std::string_view name, const T& value) {
    if constexpr (IsOptional<T>::value) {
      if (!value) return;  // absent: neither name nor value
      MemberName(name);
      Value(*value);
    } else if constexpr (IsNullable<T>::value) {
      if (!value) return;
      MemberName(name);
      Value(value);  // the handle type decides whether a tag is written
    } else {
      MemberName(name);
      Value(value);
    }
  }
  // Record member names are C++ identifiers: nothing to escape, only the
  // first letter to lower-case.
  void MemberName(std::string_view name) { w_.LowerFirstName(name); }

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
