// print, formatted output and string buffers: what writes text to an output
// stream at run time, and the texts known while compiling.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/BoolNames.h"
#include "irgen/GeneratorRecords.h"

namespace tevko::irgen {

class Generator;

// What the output lowering asks about an expression or a name without
// lowering anything.
class OutputTexts {
 public:
  explicit OutputTexts(const Generator& gen) : Gen(gen) {}

  bool IsBoolExpr(const frontend::Expression& e) const;
  // Refuses a name given True or False and other values in its scope, shown
  // here (printed, passed on, returned): it may hold either when shown, and
  // holds a number either way.
  void RefuseMixedBool(const frontend::Expression& e) const;
  // Whether the name an assignment here gives a value to only ever holds
  // True or False: a local of the function lowered, else a module's name.
  bool IsBoolTarget(std::string_view name) const;
  // `chr(e)` called as the builtin.
  bool IsChrCall(const frontend::Expression& e) const;
  // A call of the builtin hex, bin or str (not a function of the program).
  bool IsTextBuiltinCall(const frontend::Expression& e) const;
  // Whether lowering `e` calls something of the program's (PrintArguments.cpp).
  bool RunsCalls(const frontend::Expression* e) const;
  // Whether a piece of print's line after its first one calls something.
  // `written` says whether a piece came before (PrintArguments.cpp).
  bool CallAfterFirstPiece(const frontend::Expression* e, bool& written) const;
  std::optional<RuntimeStr> TryGetRuntimeStr(const std::string& name) const;
  // The length variable of a run-time string buffer bound to `name`, if any.
  std::optional<std::string> TryGetRuntimeStrLength(const std::string& name) const;
  // The one entry of StringBuffers for `name` where the code is.
  std::string BufferKey(const std::string& name) const;
  // Refuses what the formatting routines cannot do, widths above 255
  // among them (they take the width as a byte) (FormattedOutput.cpp).
  FormatSpec ParseFormatSpec(const std::string& spec) const;
  // The declared type of a name as assignments find it, then the globals'.
  std::optional<ir::DataType> DeclaredTypeOfExpr(const frontend::Expression& e) const;

 private:
  // A builtin that neither prints nor writes anything a print argument reads.
  bool IsQuietCall(const frontend::CallExpr& call) const;
  // The scope whose bindings of `var` tell whether it is a bool; none for a
  // name of the whole program.
  BoolNames::Scope BoolScopeOf(const frontend::VariableExpr& var) const;
  // The scope of the function's (or the expansion's) own locals; none when
  // not known.
  BoolNames::Scope LocalBoolScope() const;
  // A name, an element read, an attribute or a call that only ever gives
  // True or False.
  bool IsBoolNamed(const frontend::Expression& named) const;

  const Generator& Gen;
};

// The lowering of print, of f-strings written to a stream or an LCD, and of
// f-strings and joins assigned to names as string buffers.
class OutputStreams {
 public:
  explicit OutputStreams(Generator& gen);

  // print(...) as calls of the writer routines (Print.cpp).
  ir::ValPtr EmitPrintBuiltin(frontend::CallExpr& call, const std::string& name);
  // The writer routines: the plain name when an import or a module prefix
  // resolves it, else the first registered function (never a method) whose
  // key ends with the name, else the plain name.
  std::string ResolveWriteStrFn();
  std::string ResolveFloatWriteFn();
  DecimalWriter ResolveDecimalWriteFn(ir::DataType type);
  // Absent when no routine ends with "uart_write_byte_repr".
  std::optional<std::string> ResolveByteReprFn();
  std::string ResolveByteWriteFn();
  // The text an expression has at compile time, decided by its form: a
  // string literal, a name holding a text, hex/bin/str of a value that
  // folds, chr of a constant 1..127, a '+' of two such.
  std::optional<std::string> StaticStringOf(const frontend::Expression& e);
  // `uart.write_str(f"...")` / `uart.println(...)` of an f-string or a string
  // buffer, and `lcd.print_str(f"...")`: the parts written one by one; null
  // when the call is no such method call (FormattedOutput.cpp).
  ir::ValPtr TryEmitStreamMethodFString(frontend::CallExpr& call);
  ir::ValPtr TryEmitLcdMethodFString(frontend::CallExpr& call);
  // String buffers (StringBuffers.cpp): `n = f"..."` with run-time parts,
  // and `n = sep.join(...)`. False when the value is not of the form.
  bool TryExpandFStringValue(std::string_view name, frontend::Expression& value);
  bool TryEmitJoinAssign(std::string_view name, frontend::Expression& value);

 private:
  // StaticStringOf of a name and of a choice, each in a frame of its own:
  // a long '+' chain adds a frame of StaticStringOf per operand.
  std::optional<std::string> StaticStringOfName(const frontend::VariableExpr& var);
  std::optional<std::string> StaticStringOfChoice(const frontend::TernaryExpr& choice);
  // print's positional arguments with every value taken, in order, before
  // any of the line is written, when a piece after the first calls something
  // (PrintArguments.cpp); the arguments themselves otherwise.
  std::vector<frontend::Expression*> TakePrintArguments(const std::vector<frontend::Expression*>& positional);
  // One positional argument of print, by the first rule of its form.
  void EmitPrintArgument(const std::string& writeStr, const std::string& writeFloat, frontend::Expression& a);
  // Writes a const[str] parameter's text when `a` names one; false otherwise.
  bool TryEmitStringParameter(frontend::Expression& a);
  std::string ResolveFmtFn();
  // The routine `plain` stands for, searched as above; none when neither
  // the import nor the key search finds it.
  // The key search runs once per routine while the function table is
  // unchanged, not once per print.
  std::optional<std::string> FindWriterRoutine(std::string_view plain, bool expandedOnly,
                                               std::initializer_list<std::string_view> suffixes);
  // One call of the writer with a constant text; nothing for an empty text.
  void EmitStreamStr(const std::string& writer, const std::string& text);
  // `e` != 0 ? "True" : "False", decided at run time.
  void EmitStreamBool(const std::string& writer, frontend::Expression& e);
  // A lowered value as a decimal or floating-point number; `type` overrides
  // the value's own type.
  void EmitStreamVal(const std::string& writeFloat, const ir::ValPtr& v,
                     std::optional<ir::DataType> type = std::nullopt);
  // The value of `e` as print writes it: a literal of 2^31 or more (held as
  // a negative 32-bit pattern) is unsigned.
  void EmitStreamExpr(const std::string& writeFloat, frontend::Expression& e);
  void RejectInstanceInterpolation(const frontend::Expression& e);
  bool TryEmitByteArrayReprArg(const std::string& writeStr, frontend::Expression& a);
  void EmitRuntimeStrStream(const std::string& buffer, const std::string& lengthVar);
  void EmitFormattedExpr(frontend::Expression& e, const std::string& spec);
  void EmitStreamFString(const std::string& writeStr, const std::string& writeFloat, frontend::FStringExpr& fs);
  // The class of the instance a receiver variable holds, when it ends
  // with `suffix`.
  std::optional<std::string> StreamReceiverClass(frontend::Expression* object, std::string_view suffix);
  // Declares the buffer and its length variable, or resets the length of
  // the one an earlier assignment made after checking it is large enough.
  // Gives the length variable's name.
  std::string PrepareStringBuffer(const std::string& name, const std::string& lengthPrefix, std::int32_t size,
                                  std::string_view neededWhat, std::string_view messageTail);

  Generator& Gen;
  OutputTexts Texts;
};

// A constant as Python's format() writes it with this format spec.
std::string FormatConstant(std::int32_t value, const FormatSpec& f);

} // namespace tevko::irgen
