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
#include "irgen/GeneratorRecords.h"

namespace tevko::irgen {

class Generator;

// print and output streams (Print.cpp).
// print(...) as calls of the writer routines.
ir::ValPtr EmitPrintBuiltin(Generator& gen, frontend::CallExpr& call, const std::string& name);
// print's positional arguments with every value taken, in order, before
// any of the line is written, when a piece after the first calls something
// (PrintArguments.cpp); the arguments themselves otherwise.
std::vector<frontend::Expression*> TakePrintArguments(Generator& gen,
                                                      const std::vector<frontend::Expression*>& positional);
// One positional argument of print, by the first rule of its form.
void EmitPrintArgument(Generator& gen, const std::string& writeStr, const std::string& writeFloat,
                       frontend::Expression& a);
// The writer routines: the plain name when an import or a module prefix
// resolves it, else the first registered function (never a method) whose
// key ends with the name, else the plain name.
std::string ResolveWriteStrFn(Generator& gen);
std::string ResolveFloatWriteFn(Generator& gen);
DecimalWriter ResolveDecimalWriteFn(Generator& gen, ir::DataType type);
// Absent when no routine ends with "uart_write_byte_repr".
std::optional<std::string> ResolveByteReprFn(Generator& gen);
std::string ResolveByteWriteFn(Generator& gen);
std::string ResolveFmtFn(Generator& gen);
// The routine `plain` stands for, searched as above; none when neither
// the import nor the key search finds it.
// The key search runs once per routine while the function table is
// unchanged, not once per print.
std::optional<std::string> FindWriterRoutine(Generator& gen, std::string_view plain, bool expandedOnly,
                                             std::initializer_list<std::string_view> suffixes);
// One call of the writer with a constant text; nothing for an empty text.
void EmitStreamStr(Generator& gen, const std::string& writer, const std::string& text);
// `e` != 0 ? "True" : "False", decided at run time.
void EmitStreamBool(Generator& gen, const std::string& writer, frontend::Expression& e);
// A lowered value as a decimal or floating-point number; `type` overrides
// the value's own type.
void EmitStreamVal(Generator& gen, const std::string& writeFloat, const ir::ValPtr& v,
                   std::optional<ir::DataType> type = std::nullopt);
// The value of `e` as print writes it: a literal of 2^31 or more (held as
// a negative 32-bit pattern) is unsigned.
void EmitStreamExpr(Generator& gen, const std::string& writeFloat, frontend::Expression& e);
bool IsBoolExpr(const Generator& gen, const frontend::Expression& e);
// The text an expression has at compile time, decided by its form: a
// string literal, a name holding a text, hex/bin/str of a value that
// folds, chr of a constant 1..127, a '+' of two such.
std::optional<std::string> StaticStringOf(Generator& gen, const frontend::Expression& e);
// `chr(e)` called as the builtin.
bool IsChrCall(const Generator& gen, const frontend::Expression& e);
// A call of the builtin hex, bin or str (not a function of the program).
bool IsTextBuiltinCall(const Generator& gen, const frontend::Expression& e);
void RejectInstanceInterpolation(Generator& gen, const frontend::Expression& e);
bool TryEmitByteArrayReprArg(Generator& gen, const std::string& writeStr, frontend::Expression& a);
std::optional<RuntimeStr> TryGetRuntimeStr(const Generator& gen, const std::string& name);
// The length variable of a run-time string buffer bound to `name`, if any.
std::optional<std::string> TryGetRuntimeStrLength(const Generator& gen, const std::string& name);
void EmitRuntimeStrStream(Generator& gen, const std::string& buffer, const std::string& lengthVar);
// Formatted output (FormattedOutput.cpp).
// Refuses what the formatting routines cannot do, widths above 255
// among them (they take the width as a byte).
FormatSpec ParseFormatSpec(const Generator& gen, const std::string& spec);
// A constant as Python's format() writes it with this format spec.
std::string FormatConstant(std::int32_t value, const FormatSpec& f);
void EmitFormattedExpr(Generator& gen, frontend::Expression& e, const std::string& spec);
void EmitStreamFString(Generator& gen, const std::string& writeStr, const std::string& writeFloat,
                       frontend::FStringExpr& fs);
// `uart.write_str(f"...")` / `uart.println(...)` of an f-string or a string
// buffer, and `lcd.print_str(f"...")`: the parts written one by one; null
// when the call is no such method call.
ir::ValPtr TryEmitStreamMethodFString(Generator& gen, frontend::CallExpr& call);
ir::ValPtr TryEmitLcdMethodFString(Generator& gen, frontend::CallExpr& call);
// The declared type of a name as assignments find it, then the globals'.
std::optional<ir::DataType> DeclaredTypeOfExpr(const Generator& gen, const frontend::Expression& e);
// The class of the instance a receiver variable holds, when it ends
// with `suffix`.
std::optional<std::string> StreamReceiverClass(Generator& gen, frontend::Expression* object,
                                               std::string_view suffix);
// String buffers (StringBuffers.cpp): `n = f"..."` with run-time parts,
// and `n = sep.join(...)`. False when the value is not of the form.
bool TryExpandFStringValue(Generator& gen, const std::string& name, frontend::Expression& value);
bool TryEmitJoinAssign(Generator& gen, const std::string& name, frontend::Expression& value);
// The one entry of StringBuffers for `name` where the code is.
std::string BufferKey(const Generator& gen, const std::string& name);
// Declares the buffer and its length variable, or resets the length of
// the one an earlier assignment made after checking it is large enough.
// Gives the length variable's name.
std::string PrepareStringBuffer(Generator& gen, const std::string& name, const std::string& lengthPrefix,
                                std::int32_t size, std::string_view neededWhat, std::string_view messageTail);

} // namespace tevko::irgen
