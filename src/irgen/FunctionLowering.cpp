// Lowering of one function: its IR name, parameters and types, its body, the
// closing return and the collector roots of its heap references.
#include <iterator>
#include <string_view>

#include "frontend/TupleType.h"
#include "irgen/Generator.h"
#include "irgen/ClassReturns.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;

namespace {
// The most instructions whose room the body buffer keeps from one function
// to the next (96 KiB): more than nearly every function needs. A body that
// grew the buffer past it takes the buffer along.
constexpr std::size_t kKeptBodyCapacity = 4096;
} // namespace

ir::Function Generator::VisitFunction(FunctionDef& def) {
  // Until its first statement, a refusal points at the definition, not at
  // whatever was read before it.
  Pos.Line = def.Line;
  if (def.IsAsync)
    throw UserError("async def '" + def.Name +
                    "': the coroutine-to-state-machine lowering is not implemented yet (the syntax "
                    "parses; the transform is the next step). For now, write the future as a small "
                    "class with a poll() method and drive it from a cooperative loop -- the "
                    "zero-cost pattern async lowers to (see the RTOS example).");
  const TypeAnnotation returnType = TypeAnnotation::Parse(def.ReturnType);
  if (returnType.Is(TypeAnnotation::Form::Tuple)) {
    throw UserError("'" + def.Name + "' is declared to return " + TupleType::Describe(def.ReturnType) +
                    ": returning multiple values is only supported from an @inline function (the "
                    "caller's unpack targets receive them); mark the function @inline or return a "
                    "single value");
  }

  ir::Function function;
  function.Name = Sym(Fn.Prefix + def.Name);
  function.OriginalName = Sym(def.Name);
  function.IsInline = def.IsInline;
  function.IsInterrupt = def.IsInterrupt;
  function.IsNaked = def.IsNaked;
  function.IsExportC = def.IsExportC;
  function.InterruptVector = def.Decorated().InterruptVector;
  function.ReturnType = returnType.Type;

  // The state starts fresh with the object; only the prefix in force, set by
  // whoever made it, carries over.
  Fn.Name = function.Name.Str();
  Fn.Symbol = function.Name;
  Fn.Definition = &def;
  // The instructions gather in the body buffer kept with the state from the
  // last function, which grows to the largest function once instead of
  // doubling in every one.
  BodyHasGcRefStores = false;
  ClassReturns(*this).ApplyClassReturnType(function, returnType);

  // Each parameter's name is made once and moves into the list last.
  function.Params.reserve(def.Params.size());
  for (const Param& p : def.Params) {
    std::string qualified = Naming::LocalName(Fn.Name, p.Name);
    const TypeAnnotation annotation = TypeAnnotation::Parse(p.Type);
    DataType type = annotation.Type;
    if (annotation.Is(TypeAnnotation::Form::ByteArray)) State.BufferPointers.insert(qualified);
    if (annotation.Is(TypeAnnotation::Form::FlashString) && !def.IsInline) {
      type = ir::DeviceConfig::Is32BitArch(State.Device.Arch) ? DataType::UINT32 : DataType::UINT16;
      State.FlashStrParams.insert(qualified);
    }
    State.VarTypes[qualified] = type;
    function.Params.push_back(std::move(qualified));
  }

  if (def.Body != nullptr) {
    ScanForVariableIndexedArrays(def.Body->Statements, Fn.Name + ".");
    VisitBlock(*def.Body);
  }

  if (Fn.Body.empty() || !ir::Is<ir::Return>(Fn.Body.back()))
    Emit(ir::Make<ir::Return>(ir::ValPtr(ir::Make<ir::NoneVal>())));
  // The function keeps a copy of exactly its size, or the buffer itself
  // when it grew past what the state keeps; either way the state is left
  // with at most kKeptBodyCapacity of room for the next function.
  MoveBodyWithGcRoots(function.Body);
  if (Fn.Body.capacity() > kKeptBodyCapacity) std::vector<ir::Instr>().swap(Fn.Body);
  else Fn.Body.clear();
  return function;
}

namespace {

// The positions of the returns of `body` and of its copies into GC_REF
// variables. A loop of its own: with nothing else live in it, it keeps to
// registers.
[[gnu::noinline]] void FindReturnsAndGcStores(const std::vector<ir::Instr>& body, std::vector<std::size_t>& returns,
                                              std::vector<std::size_t>& stores) {
  const ir::Instr* const instructions = body.data();
  const std::size_t count = body.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ir::Instruction* instr = instructions[i].get();
    if (ir::As<ir::Return>(instr) != nullptr) {
      returns.push_back(i);
      continue;
    }
    const auto* copy = ir::As<ir::Copy>(instr);
    if (copy == nullptr) continue;
    const auto* var = ir::As<ir::Variable>(copy->Dst);
    if (var != nullptr && var->Type == DataType::GC_REF) stores.push_back(i);
  }
}

} // namespace

void Generator::MoveBodyWithGcRoots(std::vector<ir::Instr>& out) {
  std::vector<ir::Instr>& body = Fn.Body;
  const auto whole = [&](std::size_t from, std::size_t to) {
    out.insert(out.end(), std::make_move_iterator(body.begin() + static_cast<std::ptrdiff_t>(from)),
               std::make_move_iterator(body.begin() + static_cast<std::ptrdiff_t>(to)));
  };
  // Most functions store no heap reference: no walk over their bodies.
  if (!BodyHasGcRefStores) {
    // A long body (a program's top-level code in main) takes the buffer it
    // grew in, instead of a copy made while the buffer is still held: the
    // program's largest body at once twice is what its last function's
    // lowering would add to the peak. The room past its end was never
    // written, so it costs address space, not memory.
    if (body.capacity() > kKeptBodyCapacity) {
      out.swap(body);
      return;
    }
    out.reserve(body.size());
    whole(0, body.size());
    return;
  }
  std::vector<std::size_t> returns;
  std::vector<std::size_t> stores;
  FindReturnsAndGcStores(body, returns, stores);
  // Lowering makes a new operand record at every store, so distinct means
  // distinct by value (all are GC_REF variables: by name), not by record.
  // The names are views into records the body holds.
  std::vector<ir::ValPtr> roots;
  OrderedSet<std::string_view, NameHash> rootNames;
  for (std::size_t at : stores) {
    const ir::ValPtr& dst = ir::As<ir::Copy>(body[at])->Dst;
    if (rootNames.insert(ir::As<ir::Variable>(dst)->Name)) roots.push_back(dst);
  }
  out.reserve(body.size() + roots.size() * (1 + returns.size()));
  for (const ir::ValPtr& v : roots) out.push_back(ir::Make<ir::GcRoot>(v));
  // The stretches between returns move whole; each return is preceded by
  // the unrooting of every root.
  std::size_t from = 0;
  if (!roots.empty())
    for (std::size_t at : returns) {
      whole(from, at);
      for (const ir::ValPtr& v : roots) out.push_back(ir::Make<ir::GcUnroot>(v));
      from = at;
    }
  whole(from, body.size());
}

} // namespace tevko::irgen
