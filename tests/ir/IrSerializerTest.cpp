/*
 * Checks that IrSerializer turns a ProgramIR into one compact JSON document, and that it writes
 * that document to a file. Each test builds programs with small helpers and compares the output of
 * SerializeToString in one of two ways: against exact fragments, or against golden .mir files that
 * ExpectGolden either checks or rewrites. Sampler and the kind tables in Instructions.def and
 * Operands.def produce one record of every instruction and operand kind. This is done twice: once
 * with every member set, and once with members absent or zero. Other tests cover repeated names,
 * line texts and operands, long records, doubles, and a Python checker that reads the goldens
 * back. The IrSerializerFile fixture covers Serialize to a path: truncation, chunked streaming,
 * and failures that must leave the old file and no temporary file.
 */
#include "support/ir/IrBuilder.h"
#include "ir/IrSerializer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/JsonWriter.h"
#include "ir/ProgramIR.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"
#include "ir/Vtable.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchDirectory.h"

namespace tevko::ir {
namespace {

namespace fs = std::filesystem;

// Built from __FILE__, so the goldens and the checker script are found next to this source file,
// whatever the working directory is.
const fs::path kTestDir = fs::path(__FILE__).parent_path();
const fs::path kGoldenDir = kTestDir / "golden";

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened inserts nothing,
// so the result is an empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates any existing content, so a shorter text never leaves old bytes behind at the end of
// the file.
void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The names in a directory, hidden ones included, sorted.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  // directory_iterator yields no "." or ".." entries. Sorting makes the result comparable with a
  // literal vector whatever order the file system returns.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Compares with tests/ir/golden/<name>.mir; TEVKO_UPDATE_GOLDEN=1 rewrites the
// file instead (review the diff before committing it).
void ExpectGolden(const std::string& name, const std::string& text) {
  // The golden name is the test's label plus ".mir"; ExpectGolden("doubles", ...) reads
  // golden/doubles.mir.
  const fs::path path = kGoldenDir / (name + ".mir");
  const char* update = std::getenv("TEVKO_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the golden. In that mode the comparison is skipped, so an
  // update run always passes.
  if (update != nullptr && std::string(update) == "1") {
    WriteFile(path, text);
    return;
  }
  // ASSERT inside a void helper returns only from this helper; the calling test goes on.
  ASSERT_TRUE(fs::exists(path)) << "missing golden " << path;
  EXPECT_EQ(text, ReadFile(path)) << "golden " << name;
}

// Var and Tmp differ only in the record kind they make. Both intern the name through
// tevko::testing::Sym.
ValPtr Var(const std::string& name, DataType t) { return Make<Variable>(tevko::testing::Sym(name), t); }
ValPtr Tmp(const std::string& name, DataType t) { return Make<Temporary>(tevko::testing::Sym(name), t); }
ValPtr Const(std::int32_t v) { return Make<Constant>(v); }
ValPtr None() { return Make<NoneVal>(); }

// Only Name and Body are set; every other Function member keeps its default, which the fragments
// show as interruptVector 0 and canFail false.
Function Fn(const std::string& name, std::vector<Instr> body) {
  Function f;
  f.Name = tevko::testing::Sym(name);
  f.Body = std::move(body);
  return f;
}

// --- Instances of every kind, built from the kind tables -------------------

// Member values by category. "Full" sets every member, including the optional
// ones; otherwise every member that can be absent is absent and the others
// hold their zero or empty values.
struct Sampler {
  // Selects between the two sample sets. Every Sample method reads only this flag plus the kind
  // and member names, so each set is reproducible.
  bool Full;
  std::int32_t SampleI32(const char*, const char*) { return Full ? -42 : 0; }
  // Negative zero in the empty set checks that the sign of a zero double survives.
  double SampleF64(const char*, const char*) { return Full ? 2.5 : -0.0; }
  bool SampleBool(const char*, const char*) { return Full; }
  // Full strings spell "<kind>.<member>", so every value in a golden shows which member it came
  // from.
  std::string SampleStr(const char* kind, const char* member) {
    return Full ? std::string(kind) + "." + member : std::string();
  }
  // The shared-text, symbol and name categories all reuse SampleStr, so they carry the same
  // "<kind>.<member>" text.
  SharedText SampleSharedStr(const char* kind, const char* member) { return SampleStr(kind, member); }
  Symbol SampleSym(const char* kind, const char* member) { return tevko::testing::Sym(SampleStr(kind, member)); }
  Symbol SampleName(const char* kind, const char* member) { return SampleSym(kind, member); }
  std::int32_t SampleSmallI32(const char* kind, const char* member) { return SampleI32(kind, member); }
  std::optional<Symbol> SampleOptSym(const char* kind, const char* member) {
    if (!Full) return std::nullopt;
    return SampleSym(kind, member);
  }
  std::optional<std::string> SampleOptStr(const char* kind, const char* member) {
    if (!Full) return std::nullopt;
    return std::string(kind) + "." + member;
  }
  // UINT8 and Add are the enum values written as 0 in the worked example's fragments, so the empty
  // set holds the zero value of each enum.
  DataType SampleDType(const char*, const char*) { return Full ? DataType::GC_REF : DataType::UINT8; }
  BinaryOp SampleBinOp(const char*, const char*) { return Full ? BinaryOp::RShift : BinaryOp::Add; }
  UnaryOp SampleUnOp(const char*, const char*) { return Full ? UnaryOp::BitNot : UnaryOp::Not; }
  ValPtr SampleVal(const char* kind, const char* member) {
    // Absent pointers and lists are nullptr, which the serializer must tell apart from an empty
    // list.
    if (!Full) return nullptr;
    return Tmp(std::string(kind) + "." + member, DataType::INT16);
  }
  VariablePtr SampleVar(const char* kind, const char* member) {
    if (!Full) return nullptr;
    return Make<Variable>(tevko::testing::Sym(std::string(kind) + "." + member), DataType::UINT32);
  }
  ValList SampleValList(const char* kind, const char* member) {
    if (!Full) return nullptr;
    return MakeValList({Const(-7), Var(std::string(kind) + "." + member, DataType::INT8)});
  }
  IntList SampleI32List(const char*, const char*) {
    if (!Full) return nullptr;
    // Includes 0, the 255 boundary, -1 and the largest int32, so every golden shows both signs and
    // the widest value.
    return MakeIntList({0, 255, -1, 2147483647});
  }
};

// After TEVKO_IR_CALL applies this to a member entry of a kind table, the entry becomes a call of
// the Sampler method named after its category, with the kind and member names as strings.
#define SAMPLE_MEMBER_(cat, name, ...) s.Sample##cat(kind, #name)
#define SAMPLE_MEMBER(m) TEVKO_IR_CALL(SAMPLE_MEMBER_, m)

// Each TEVKO_INSTR entry in Instructions.def expands to one block. The block sets the local kind
// name used by SAMPLE_MEMBER and appends one record whose constructor arguments follow the table's
// member order. [[maybe_unused]] covers kinds with no members.
std::vector<Instr> OneOfEachInstruction(Sampler s) {
  std::vector<Instr> body;
#define TEVKO_INSTR(Kind, Tag, ...)                                                \
  {                                                                                \
    [[maybe_unused]] const char* kind = #Kind;                                    \
    body.push_back(Make<Kind>(TEVKO_IR_FOR_EACH_COMMA(SAMPLE_MEMBER, __VA_ARGS__))); \
  }
#include "ir/Instructions.def"
  return body;
}

// Works the same way over Operands.def, giving one operand of every kind in table order.
std::vector<ValPtr> OneOfEachOperand(Sampler s) {
  std::vector<ValPtr> ops;
#define TEVKO_VAL(Kind, Tag, ...)                                                 \
  {                                                                               \
    [[maybe_unused]] const char* kind = #Kind;                                   \
    ops.push_back(Make<Kind>(TEVKO_IR_FOR_EACH_COMMA(SAMPLE_MEMBER, __VA_ARGS__))); \
  }
#include "ir/Operands.def"
  return ops;
}

// Wraps a body in a single function named "main" and leaves every other program member empty.
ProgramIR ProgramOf(std::vector<Instr> body) {
  ProgramIR p;
  p.Functions.push_back(Fn("main", std::move(body)));
  return p;
}

// --- Documents ---------------------------------------------------------------

TEST(IrSerializer, EmptyProgram) {
  // An empty program still writes every top-level key in a fixed order: lists as [], maps as {},
  // and no white space.
  const std::string text = IrSerializer::SerializeToString(ProgramIR{});
  EXPECT_EQ(text,
            "{\"globals\":[],\"isrSharedGlobals\":[],\"globalArrays\":{},\"functions\":[],"
            "\"externSymbols\":[],\"needsGc\":false,\"classChildren\":{},"
            "\"classDirectMethods\":{},\"vtables\":[]}");
  EXPECT_EQ(text.size(), 160u);
}

// Covers edge cases in one program: a null global, a data type of 42 outside the named values,
// strings inserted out of order, a class with no children, an empty VtableSpec, and a default
// Function.
ProgramIR WorkedExample() {
  ProgramIR p;
  p.Globals = {Make<Variable>(tevko::testing::Sym("main.counter"), DataType::UINT16), Make<Variable>(tevko::testing::Sym("odd"), static_cast<DataType>(42)),
               nullptr};
  p.IsrSharedGlobals = {"B", "a", "b"};
  p.GlobalArrays["buf"] = 20;
  p.GlobalArrays["Arr"] = -1;
  p.ExternSymbols = {"uart_putc", "memcpy"};
  p.NeedsGc = true;
  p.ClassChildren["Shape"].insert("Square");
  p.ClassChildren["Shape"].insert("Circle");
  p.ClassChildren["Empty"];
  p.ClassDirectMethods["Square"].insert("area");
  p.ClassDirectMethods["Shape"].insert("area");
  p.ClassDirectMethods["Shape"].insert("name");
  VtableSpec spec;
  spec.ClassName = "Shape";
  spec.Entries = {VtableEntry{"area", "Shape"}, VtableEntry{"name", "Shape"}};
  p.Vtables = {spec, VtableSpec{}};

  // The same Variable is used both as self and as the first argument, so the output shows how one
  // object is written in two different positions.
  auto self = Make<Variable>(tevko::testing::Sym("main.s"), DataType::UINT16);
  Function main = Fn("main", {
      Make<Binary>(BinaryOp::Add, Var("main.x", DataType::UINT8), Const(1), Tmp("tmp_0", DataType::UINT8)),
      Make<SignalError>(Const(0), std::nullopt),
      Make<SignalSuccess>(),
      Make<VirtualCall>(tevko::testing::Sym("Shape"), tevko::testing::Sym("Square"), tevko::testing::Sym("area"), 0, self, MakeValList({ValPtr(self), None()}),
                        Tmp("tmp_1", DataType::INT32)),
      Make<Unary>(static_cast<UnaryOp>(9), Make<MemoryAddress>(static_cast<std::int32_t>(0x80000025u),
                                                               DataType::UINT8),
                  Tmp("tmp_2", DataType::UINT8)),
      Make<Return>(None()),
  });
  // Only main gets an OriginalName. The handler has none, and its record omits the key.
  main.OriginalName = tevko::testing::Sym("main");
  Function handler = Fn("mod.tick", {Make<Return>(None())});
  handler.Params = {"mod.tick.a", "mod.tick.b"};
  handler.ReturnType = DataType::INT8;
  handler.IsInterrupt = true;
  handler.InterruptVector = 7;
  handler.CanFail = true;
  handler.IsExportC = true;
  // The trailing default Function checks that a function with no name and no body still
  // serializes.
  p.Functions = {main, handler, Function{}};
  return p;
}

TEST(IrSerializer, WorkedExampleFragments) {
  const std::string text = IrSerializer::SerializeToString(WorkedExample());
  // Each fragment must occur verbatim somewhere in the document. Together they pin down key order,
  // tags, untagged self and globals, numeric enums and the signed address.
  const char* fragments[] = {
      "{\"$t\":\"binary\",\"op\":0,\"src1\":{\"$t\":\"var\",\"name\":\"main.x\",\"type\":0},"
      "\"src2\":{\"$t\":\"const\",\"value\":1},\"dst\":{\"$t\":\"tmp\",\"name\":\"tmp_0\",\"type\":0}}",
      "{\"$t\":\"sigerr\",\"code\":{\"$t\":\"const\",\"value\":0}},{\"$t\":\"sigok\"},",
      // self untagged, the same Variable tagged in args; no reference tracking
      "\"slotIndex\":0,\"self\":{\"name\":\"main.s\",\"type\":2},"
      "\"args\":[{\"$t\":\"var\",\"name\":\"main.s\",\"type\":2},{\"$t\":\"none\"}],",
      "\"body\":[{\"$t\":\"ret\",\"value\":{\"$t\":\"none\"}}],",
      "\"interruptVector\":0,\"originalName\":\"main\",\"canFail\":false,",
      "\"globals\":[{\"name\":\"main.counter\",\"type\":2},{\"name\":\"odd\",\"type\":42},null],",
      "{\"$t\":\"mem\",\"address\":-2147483611,\"type\":0}",
  };
  // Only presence is checked here; the full text, including order, is fixed by the golden that
  // follows.
  for (const char* f : fragments) EXPECT_NE(text.find(f), std::string::npos) << f;
  ExpectGolden("worked_example", text);
}

TEST(IrSerializer, EveryInstructionKind) {
  // The same kinds are written twice: with every member set, and with optional members absent and
  // the rest zero or empty.
  ExpectGolden("instructions_full", IrSerializer::SerializeToString(ProgramOf(OneOfEachInstruction({true}))));
  ExpectGolden("instructions_absent", IrSerializer::SerializeToString(ProgramOf(OneOfEachInstruction({false}))));
}

TEST(IrSerializer, EveryOperandKind) {
  // Operands have no members that can be absent; the second document holds
  // the empty and zero values, and null elements inside an operand list.
  auto full = OneOfEachOperand({true});
  // A null element is appended to the operand list, so the empty golden also shows how a null list
  // entry is written.
  auto empty = OneOfEachOperand({false});
  empty.push_back(nullptr);
  ExpectGolden("operands_full", IrSerializer::SerializeToString(ProgramOf(
                                    {Make<Call>(tevko::testing::Sym("f"), MakeValList(full), Tmp("r", DataType::FLOAT))})));
  ExpectGolden("operands_empty", IrSerializer::SerializeToString(ProgramOf(
                                     {Make<Call>(tevko::testing::Sym(""), MakeValList(empty), nullptr)})));
}

// A null operand list and an empty one must differ: absent leaves the key out, empty writes [].
TEST(IrSerializer, AbsentVersusEmpty) {
  Function absent = Fn("f", {Make<InlineAsm>("nop", nullptr)});
  Function empty = Fn("g", {Make<InlineAsm>("nop", MakeValList({}))});
  empty.OriginalName = tevko::testing::Sym("");
  ProgramIR p;
  p.Functions = {absent, empty};
  const std::string text = IrSerializer::SerializeToString(p);
  // The asm record without operands ends right after its code, and the function's isInline key
  // follows its body.
  EXPECT_NE(text.find("\"body\":[{\"$t\":\"asm\",\"code\":\"nop\"}],\"isInline\""), std::string::npos);
  EXPECT_NE(text.find("{\"$t\":\"asm\",\"code\":\"nop\",\"operands\":[]}"), std::string::npos);
  EXPECT_NE(text.find("\"interruptVector\":0,\"canFail\""), std::string::npos);
  // An OriginalName with empty text is still written as "", unlike the absent one in the line
  // above.
  EXPECT_NE(text.find("\"interruptVector\":0,\"originalName\":\"\",\"canFail\""), std::string::npos);
  ExpectGolden("absent_versus_empty", text);
}

TEST(IrSerializer, Escapes) {
  // The texts mix characters that may be escaped, control bytes, multi-byte sequences and a lone
  // high byte. The golden records exactly how each one comes out.
  const char* texts[] = {
      "a<b & c+'d'", "\ttab", "say \"hi\"", "caf\xC3\xA9", "path/to\\file", "`tick`", "x>y",
      "\x7F", "\x01\x1F", "\b\f\n\r", "\xF0\x9F\x98\x80", ("bad\xFF" "byte"),
  };
  ProgramIR p;
  std::vector<Instr> body;
  for (const char* t : texts) body.push_back(Make<DebugLine>(1, t, "m\xC3\xA9.py", false));
  // The function name, the source file name and the map keys below go through the same escaping as
  // the line texts.
  p.Functions.push_back(Fn("caf\xC3\xA9<>", std::move(body)));
  // Two keys differing only in letter case must both appear as separate entries.
  p.GlobalArrays["Buf<&>"] = 1;
  p.GlobalArrays["buf<&>"] = 2;  // keys keep their case
  p.ClassChildren["K+'"].insert("\"q\"");
  ExpectGolden("escapes", IrSerializer::SerializeToString(p));
}

// A name's written form is worked out once and remembered: names that need
// escapes and names that do not, each met many times among thousands of
// others (so the remembered forms replace each other), and names of two
// tables with the same texts, all come out as their own text escaped.
TEST(IrSerializer, NamesMetAgainKeepTheirForm) {
  // A second SymbolTable gives symbols with the same texts but a different owner. Their output
  // must match what the shared table gives.
  SymbolTable other;
  std::vector<std::string> names;
  for (int k = 0; k < 3000; ++k) {
    const std::string number = std::to_string(k);
    // Names cycle through three forms: k=3 gives "n<3", which needs an escape; k=4 gives "n4",
    // which is plain; k=5 gives a name with two non-ASCII bytes followed by 5.
    names.push_back(k % 3 == 0 ? "n<" + number : k % 3 == 1 ? "n" + number : "caf\xC3\xA9" + number);
  }
  std::vector<Instr> body;
  std::vector<std::string> expected;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      // In round 1, even k take their symbol from the other table, so a name met first through one
      // table is later met through another.
      const Symbol name = round == 1 && k % 2 == 0 ? other.Intern(names[k]) : tevko::testing::Sym(names[k]);
      body.push_back(Make<Copy>(Const(1), Make<Variable>(name, DataType::UINT8)));
      std::string escaped;
      // The expected form comes from JsonWriter::AppendEscaped, so this test checks that
      // remembered names match fresh escaping, not a fixed spelling.
      JsonWriter::AppendEscaped(escaped, names[k]);
      expected.push_back("{\"$t\":\"var\",\"name\":\"" + escaped + "\",\"type\":" +
                         std::to_string(static_cast<int>(DataType::UINT8)) + "}");
    }
  }
  const std::string text = IrSerializer::SerializeToString(ProgramOf(std::move(body)));
  // Each search starts after the previous match, so the fragments must appear in order, not just
  // somewhere. ASSERT stops at the first one missing.
  std::size_t at = 0;
  for (const std::string& fragment : expected) {
    at = text.find(fragment, at);
    ASSERT_NE(at, std::string::npos) << fragment;
    at += fragment.size();
  }
}

// A source line's text and its file's name are written at each of the
// line's records, remembered by where the text is: lines that need escapes
// and lines that do not, each met again among thousands of others (so the
// remembered forms replace each other), come out escaped as their own text.
TEST(IrSerializer, LineTextsMetAgainKeepTheirForm) {
  // The empty text and texts that need escapes sit among plain ones.
  const char* kinds[] = {"total += v", "x = 1", "caf\xC3\xA9 = 2", "bad\xFF", "say \"hi\"", ""};
  std::vector<SharedText> lines;
  for (int k = 0; k < 2000; ++k)
    lines.emplace_back(std::string(kinds[k % std::size(kinds)]) + (k % 7 == 0 ? "" : std::to_string(k)));
  const SharedText files[] = {SharedText("main.py"), SharedText("m<1>.py")};
  std::vector<Instr> body;
  std::vector<std::string> expected;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Round 1 walks the lines backwards, so each line is met again far from its earlier use.
      const std::size_t at = round == 1 ? lines.size() - 1 - k : k;
      const SharedText& file = files[(at + round) % 2];
      body.push_back(Make<DebugLine>(static_cast<std::int32_t>(at), lines[at], file, false));
      std::string text;
      std::string name;
      JsonWriter::AppendEscaped(text, lines[at].View());
      JsonWriter::AppendEscaped(name, file.View());
      expected.push_back("{\"$t\":\"dbg\",\"line\":" + std::to_string(at) + ",\"text\":\"" + text +
                         "\",\"sourceFile\":\"" + name + "\",\"isInline\":false}");
    }
  }
  const std::string text = IrSerializer::SerializeToString(ProgramOf(std::move(body)));
  std::size_t at = 0;
  for (const std::string& fragment : expected) {
    at = text.find(fragment, at);
    ASSERT_NE(at, std::string::npos) << fragment;
    at += fragment.size();
  }
}

// An operand's text is kept by its record and copied whole when the record
// comes again; a temporary's or a label's name is spelt from its stem and
// number. Names of every length around what a kept text holds, numbered
// names of a plain stem and of one that needs escapes, each met many times
// among thousands of other operands, all come out as their own text.
TEST(IrSerializer, OperandsMetAgainKeepTheirText) {
  // The table behind Sym is used so that Stem and Numbered build symbols whose text is then read
  // back through Text().
  SymbolTable& table = *tevko::testing::Sym("x").Table();
  const std::uint32_t plainStem = table.Stem("tmpw_");
  const std::uint32_t escapedStem = table.Stem("t<w_");
  struct Use {
    Instr Record;
    std::string Text;
  };
  const std::string uint8 = std::to_string(static_cast<int>(DataType::UINT8));
  auto operand = [&](const char* tag, const Symbol& name) {
    std::string escaped;
    JsonWriter::AppendEscaped(escaped, name.Text());
    return "{\"$t\":\"" + std::string(tag) + "\",\"name\":\"" + escaped + "\",\"type\":" + uint8 + "}";
  };
  std::vector<Use> uses;
  for (std::uint32_t k = 0; k < 1500; ++k) {
    // Names are 1 to 40 copies of a letter followed by k. For example, k=41 gives "pp41".
    const Symbol named = tevko::testing::Sym(std::string(1 + k % 40, static_cast<char>('a' + k % 26)) + std::to_string(k));
    // Even k use the plain stem and odd k the one needing an escape. The number k*37 spreads the
    // suffixes, e.g. k=3 uses 111.
    const Symbol numbered = table.Numbered(k % 2 == 0 ? plainStem : escapedStem, k * 37);
    const ValPtr var = Make<Variable>(named, DataType::UINT8);
    const ValPtr tmp = Make<Temporary>(numbered, DataType::UINT8);
    uses.push_back({Make<Copy>(var, tmp), "{\"$t\":\"copy\",\"src\":" + operand("var", named) + ",\"dst\":" +
                                              operand("tmp", numbered) + "}"});
    std::string label;
    JsonWriter::AppendEscaped(label, numbered.Text());
    // The same numbered symbol is also used as a jump target, which is written as a bare string,
    // not as an operand object.
    uses.push_back({Make<Jump>(numbered), "{\"$t\":\"jmp\",\"target\":\"" + label + "\"}"});
  }
  std::vector<Instr> body;
  std::string expected;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < uses.size(); ++k) {
      // 3000 uses and a step of 7 share no factor, so each round visits every use exactly once in
      // a shuffled order. The round shifts the start: round 1 begins at use 11.
      const Use& use = uses[(k * 7 + static_cast<std::size_t>(round) * 11) % uses.size()];
      body.push_back(use.Record);
      if (!expected.empty()) expected += ',';
      expected += use.Text;
    }
  }
  const std::string text = IrSerializer::SerializeToString(ProgramOf(std::move(body)));
  // The whole body must equal the joined expectations exactly, with commas and no other text
  // between records.
  EXPECT_NE(text.find("\"body\":[" + expected + "]"), std::string::npos);
}

TEST(IrSerializer, Doubles) {
  // The values sit on both sides of where a decimal form switches to an exponent (1e-4/1e-5,
  // 1e14/1e15), plus signed zeros, the smallest subnormal, the maximum and a value needing 17
  // digits.
  const double values[] = {0.1, 100.0, 1e-4, 1e-5, 1e14, 1e15, 2.5e20, -1.5e-7, -0.0, 0.0, 5e-324,
                           std::numeric_limits<double>::max(), 0.30000000000000004};
  std::vector<Instr> body;
  for (double d : values) body.push_back(Make<Copy>(Make<FloatConstant>(d), Tmp("f", DataType::FLOAT)));
  const std::string text = IrSerializer::SerializeToString(ProgramOf(std::move(body)));
  // The pinned forms use an uppercase E with a signed two-digit exponent, plain digits for 1e14,
  // and -0 for negative zero.
  for (const char* f : {"{\"$t\":\"fconst\",\"value\":1E-05}", "{\"$t\":\"fconst\",\"value\":100000000000000}",
                        "{\"$t\":\"fconst\",\"value\":-0}", "{\"$t\":\"fconst\",\"value\":1.7976931348623157E+308}"})
    EXPECT_NE(text.find(f), std::string::npos) << f;
  ExpectGolden("doubles", text);
}

// Records far longer than the room the writer keeps ahead of each one (long
// escaped texts, long operand and integer lists, long names), alone and one
// after another, so the text grows in the middle of a record; each comes out
// whole, with every member in place.
TEST(IrSerializer, RecordsLongerThanTheirRoom) {
  // Each '+' is written as a six-character escape, so 5000 input bytes become 30000 output bytes.
  const std::string plus(5000, '+');
  std::string plusEscaped;
  for (std::size_t i = 0; i < plus.size(); ++i) plusEscaped += "\\u002B";
  const std::string longName(70000, 'n');
  const std::string int16 = std::to_string(static_cast<int>(DataType::INT16));
  const std::string uint8 = std::to_string(static_cast<int>(DataType::UINT8));
  std::vector<ValPtr> args;
  std::string argsText;
  // Even i give constants and odd i give variables; i=0 gives Const(0), written as 0.
  for (int i = 0; i < 3000; ++i) {
    if (i > 0) argsText += ',';
    if (i % 2 == 0) {
      args.push_back(Const(-i));
      argsText += "{\"$t\":\"const\",\"value\":";
      argsText += std::to_string(-i);
    } else {
      std::string name = "v";
      name += std::to_string(i);
      args.push_back(Var(name, DataType::INT16));
      argsText += "{\"$t\":\"var\",\"name\":\"";
      argsText += name;
      argsText += "\",\"type\":";
      argsText += int16;
    }
    argsText += '}';
  }
  std::vector<std::int32_t> bytes;
  std::string bytesText;
  for (int i = 0; i < 5000; ++i) {
    // Every third entry is the int32 minimum, e.g. i=0 gives -2147483648 and i=1 gives 1, so the
    // list holds the widest numbers.
    bytes.push_back(i % 3 == 0 ? std::numeric_limits<std::int32_t>::min() : i);
    if (i > 0) bytesText += ',';
    bytesText += std::to_string(bytes.back());
  }
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
  };
  const struct {
    Instr Record;
    std::string Text;
  } cases[] = {
      {Make<DebugLine>(7, plus, "m.py", true),
       join({"{\"$t\":\"dbg\",\"line\":7,\"text\":\"", plusEscaped, "\",\"sourceFile\":\"m.py\",\"isInline\":true}"})},
      {Make<Call>(tevko::testing::Sym("f"), MakeValList(args), Tmp("t", DataType::UINT8)),
       join({"{\"$t\":\"call\",\"functionName\":\"f\",\"args\":[", argsText,
             "],\"dst\":{\"$t\":\"tmp\",\"name\":\"t\",\"type\":", uint8, "}}"})},
      {Make<FlashData>(tevko::testing::Sym("d"), MakeIntList(bytes)),
       join({"{\"$t\":\"fdata\",\"name\":\"d\",\"bytes\":[", bytesText, "]}"})},
      {Make<Copy>(Var(longName, DataType::UINT8), Var(longName + "2", DataType::UINT8)),
       join({"{\"$t\":\"copy\",\"src\":{\"$t\":\"var\",\"name\":\"", longName, "\",\"type\":", uint8,
             "},\"dst\":{\"$t\":\"var\",\"name\":\"", longName, "2\",\"type\":", uint8, "}}"})},
  };
  std::vector<Instr> all;
  std::string allText;
  for (const auto& c : cases) {
    // Each case is written alone first, then all are written together in one body, so growth
    // happens both in a first record and after earlier ones.
    const std::string text = IrSerializer::SerializeToString(ProgramOf({c.Record}));
    EXPECT_NE(text.find(join({"\"body\":[", c.Text, "]"})), std::string::npos) << c.Text.substr(0, 40);
    all.push_back(c.Record);
    if (!allText.empty()) allText += ',';
    allText += c.Text;
  }
  const std::string text = IrSerializer::SerializeToString(ProgramOf(all));
  EXPECT_NE(text.find(join({"\"body\":[", allText, "]"})), std::string::npos);
}

TEST(IrSerializer, NonFiniteDoubleFailsTheWrite) {
  // NaN and both infinities have no JSON form; each one must throw invalid_argument rather than
  // write text.
  for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    ProgramIR p = ProgramOf({Make<Return>(Make<FloatConstant>(d))});
    EXPECT_THROW(IrSerializer::SerializeToString(p), std::invalid_argument);
  }
}

// Every golden parses with Python's json module and re-encodes to the same
// bytes under an independent implementation of the same rules.
TEST(IrSerializer, GoldensReadBackWithPython) {
  // Every golden path is passed to one checker run, each in single quotes so the shell keeps it as
  // one argument.
  std::string cmd = std::string(TEVKO_PYTHON) + " " + (kTestDir / "check_mir_json.py").string();
  int count = 0;
  for (const auto& entry : fs::directory_iterator(kGoldenDir)) {
    if (entry.path().extension() != ".mir") continue;
    cmd += " '" + entry.path().string() + "'";
    ++count;
  }
  // Requires at least one golden, so a missing directory cannot pass with nothing checked.
  ASSERT_GT(count, 0);
  // std::system returns 0 only when the checker exits with status 0.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;

  // The checker itself must notice a wrong escape, a wrong double form and
  // white space: one report line per bad file.
  const char* bad[] = {"{\"a\":\"\\u003c\"}", "{\"$t\":\"fconst\",\"value\":1e-05}", "{\"a\": 1}"};
  std::string badCmd = std::string(TEVKO_PYTHON) + " " + (kTestDir / "check_mir_json.py").string();
  testing::ScratchDirectory scratch;
  std::vector<fs::path> badFiles;
  for (const char* doc : bad) {
    std::string name = "bad_";
    name += std::to_string(badFiles.size());
    badFiles.push_back(scratch.Root() / (name + ".mir"));
    WriteFile(badFiles.back(), doc);
    badCmd += " '" + badFiles.back().string() + "'";
  }
  std::string report;
  // popen reads the checker's report. If popen fails, the report stays empty and each check below
  // fails.
  if (FILE* pipe = ::popen(badCmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) report += buf;
    // A nonzero exit status is required when any file is bad.
    EXPECT_NE(::pclose(pipe), 0);
  }
  // Each bad file must be named in the report, followed by a colon.
  for (const auto& f : badFiles) EXPECT_NE(report.find(f.string() + ":"), std::string::npos) << report;
}

// --- Files -------------------------------------------------------------------

class IrSerializerFile : public ::testing::Test {
protected:
  // Declared before dir_, so the scratch directory exists when dir_ is initialised from its
  // Root().
  testing::ScratchDirectory scratch_;
  const fs::path dir_ = scratch_.Root();
};

TEST_F(IrSerializerFile, WritesTheDocumentAndTruncatesOldContent) {
  const fs::path out = dir_ / "out.mir";
  // 1000 bytes is more than the empty document, so any old bytes left after the new text would
  // make the comparison fail.
  WriteFile(out, std::string(1000, 'x'));
  IrSerializer::Serialize(ProgramIR{}, out);
  EXPECT_EQ(ReadFile(out), IrSerializer::SerializeToString(ProgramIR{}));
  IrSerializer::Serialize(WorkedExample(), out);
  EXPECT_EQ(ReadFile(out), IrSerializer::SerializeToString(WorkedExample()));
}

// A document larger than one streamed chunk is written whole, byte for byte.
TEST_F(IrSerializerFile, StreamedDocumentMatchesTheText) {
  const fs::path out = dir_ / "big.mir";
  std::vector<Instr> body;
  for (int i = 0; i < 30000; ++i) body.push_back(Make<Copy>(Const(i), Tmp("tmp_" + std::to_string(i), DataType::UINT16)));
  const ProgramIR p = ProgramOf(std::move(body));
  const std::string text = IrSerializer::SerializeToString(p);
  // Requiring more than two chunks means the streamed file crosses at least two chunk boundaries.
  ASSERT_GT(text.size(), 2 * IrSerializer::kStreamChunkBytes);
  IrSerializer::Serialize(p, out);
  // EXPECT_TRUE on the comparison avoids printing two multi-megabyte texts when they differ.
  EXPECT_TRUE(ReadFile(out) == text);
}

// A rendering failure, even late in a long document (after chunks of it went
// to the temporary file), leaves the path as it was: the previous document,
// or no file; never a partial document.
TEST_F(IrSerializerFile, RenderingFailureLeavesThePathAsItWas) {
  const fs::path out = dir_ / "out.mir";
  std::vector<Instr> body;
  for (int i = 0; i < 30000; ++i) body.push_back(Make<Copy>(Const(i), Tmp("tmp_" + std::to_string(i), DataType::UINT8)));
  // The infinity comes last, so rendering fails only after tens of thousands of records have
  // already been streamed out.
  body.push_back(Make<Return>(Make<FloatConstant>(std::numeric_limits<double>::infinity())));
  ProgramIR p = ProgramOf(std::move(body));

  WriteFile(out, "previous content");
  EXPECT_THROW(IrSerializer::Serialize(p, out), std::invalid_argument);
  // The old content must survive byte for byte after the throw.
  EXPECT_EQ(ReadFile(out), "previous content");

  const fs::path fresh = dir_ / "fresh.mir";
  EXPECT_THROW(IrSerializer::Serialize(p, fresh), std::invalid_argument);
  EXPECT_FALSE(fs::exists(fresh));
  // Only the earlier file remains; the failed writes left no temporary file or fresh file in the
  // directory.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"out.mir"}) << "no temporary file is left";
}

// A write that stops part way (here a file-size limit below the document's
// size) leaves the earlier document byte for byte, and no temporary file.
TEST_F(IrSerializerFile, WriteStoppedPartWayLeavesTheEarlierFile) {
  const fs::path out = dir_ / "out.mir";
  // The document must exceed 1000 bytes, well over the 100-byte limit, so the write surely stops
  // before it ends. The 90-byte earlier file fits under the limit.
  ASSERT_GT(IrSerializer::SerializeToString(WorkedExample()).size(), 1000u);
  const std::string earlier(90, 'e');
  WriteFile(out, earlier);
  // In a child process, so the limit and the ignored signal stay there.
  EXPECT_EXIT(
      {
        testing::LimitFileSize(100);
        int code = 3;
        try {
          // Exit code 0 means a system_error mentioning "cannot write" was thrown, 2 means a
          // system_error with another message, and 3 means no error at all.
          IrSerializer::Serialize(WorkedExample(), out);
        } catch (const std::system_error& e) {
          code = std::string(e.what()).find("cannot write") != std::string::npos ? 0 : 2;
        }
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
  // Checked in the parent after the child exits: the earlier content is untouched and no temporary
  // file remains.
  EXPECT_EQ(ReadFile(out), earlier);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"out.mir"});
}

// Serializes an empty program to the path and requires a system_error whose message holds both the
// given verb and the path. Any other exception type propagates out of the test.
void ExpectFileError(const fs::path& path, const std::string& verb) {
  try {
    IrSerializer::Serialize(ProgramIR{}, path);
    ADD_FAILURE() << "no error for " << path;
  } catch (const std::system_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(verb), std::string::npos) << what;
    EXPECT_NE(what.find(path.string()), std::string::npos) << what;
  }
}

TEST_F(IrSerializerFile, FileErrorsAreReported) {
  // The parent directory does not exist, so the file cannot be created.
  ExpectFileError(dir_ / "missing" / "out.mir", "cannot write");
  ExpectFileError(dir_, "cannot write");  // a directory at the path
  if (fs::exists("/dev/full")) ExpectFileError("/dev/full", "cannot write");  // disk full
  // Skipped when running as root, where permission bits do not stop the write.
  if (::geteuid() != 0) {
    const fs::path ro = dir_ / "ro";
    fs::create_directories(ro);
    // Read and execute only: the directory can be listed but nothing can be created in it.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    ExpectFileError(ro / "out.mir", "cannot write");
    // Owner permissions are restored, so the directory is writable again after the check.
    fs::permissions(ro, fs::perms::owner_all);
    EXPECT_TRUE(Entries(ro).empty()) << "nothing is left in a read-only directory";
  }
}

} // namespace
} // namespace tevko::ir
