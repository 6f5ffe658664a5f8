/*
 * Decides whether the program needs the garbage collector by scanning the globals and every
 * function body for GC_REF values or GC instructions. When the heap is used, it sets the program's
 * and the context's GC flags on AVR or an unnamed architecture, and stops the build with a
 * CompilerError on any other. Guard fails the phase, flagging an error, when IR generation left no
 * program.
 */
#include "driver/GcAnalysisPhase.h"

#include "common/CompilerError.h"
#include "frontend/CompilationContext.h"
#include "ir/ProgramIR.h"

namespace tevko::driver {

namespace {

// Null values and anything that is neither a variable nor a temporary, such as a constant, never
// count as GC_REF.
bool IsGcRef(const ir::ValPtr& v) {
  if (!v) return false;
  if (const auto* var = ir::As<ir::Variable>(v)) return var->Type == ir::DataType::GC_REF;
  if (const auto* tmp = ir::As<ir::Temporary>(v)) return tmp->Type == ir::DataType::GC_REF;
  return false;
}

// Stops at the first hit: a GC_REF global, a GcAlloc, GcRoot or GcUnroot, or an instruction with a
// GC_REF operand; null globals and instructions are skipped.
bool UsesHeap(const ir::ProgramIR& program) {
  for (const ir::VariablePtr& global : program.Globals)
    if (global && global->Type == ir::DataType::GC_REF) return true;
  for (const ir::Function& function : program.Functions)
    for (const ir::Instr& instr : function.Body) {
      if (!instr) continue;
      if (ir::Is<ir::GcAlloc>(instr) || ir::Is<ir::GcRoot>(instr) || ir::Is<ir::GcUnroot>(instr))
        return true;
      if (GcAnalysisPhase::HasGcRefOperand(*instr)) return true;
    }
  return false;
}

} // namespace

// Needs the program IR from IR generation.
bool GcAnalysisPhase::Guard(frontend::CompilationContext& context) {
  if (context.Ir != nullptr) return true;
  context.HasErrors = true;
  return false;
}

bool GcAnalysisPhase::HasGcRefOperand(const ir::Instruction& instruction) {
  switch (instruction.Kind) {
    case ir::InstrKind::Copy: {
      const auto& i = static_cast<const ir::Copy&>(instruction);
      return IsGcRef(i.Src) || IsGcRef(i.Dst);
    }
    case ir::InstrKind::Return:
      return IsGcRef(static_cast<const ir::Return&>(instruction).Value);
    case ir::InstrKind::Call: {
      const auto& i = static_cast<const ir::Call&>(instruction);
      if (IsGcRef(i.Dst)) return true;
      // A call with no argument list is judged on its destination alone.
      if (i.Args)
        for (const ir::ValPtr& arg : *i.Args)
          if (IsGcRef(arg)) return true;
      return false;
    }
    case ir::InstrKind::Binary: {
      const auto& i = static_cast<const ir::Binary&>(instruction);
      return IsGcRef(i.Src1) || IsGcRef(i.Src2) || IsGcRef(i.Dst);
    }
    case ir::InstrKind::Unary: {
      const auto& i = static_cast<const ir::Unary&>(instruction);
      return IsGcRef(i.Src) || IsGcRef(i.Dst);
    }
    default:
      return false;
  }
}

void GcAnalysisPhase::Run(frontend::CompilationContext& context) {
  ir::ProgramIR& program = *context.Ir;
  // A program with no heap use leaves both GC flags untouched and passes on every architecture.
  if (!UsesHeap(program)) return;
  const std::string& arch = context.Device.Arch;
  // An empty arch counts as AVR: a gc_alloc with arch "" sets NeedsGc, while the same program with
  // "arm" throws.
  if (arch == "avr" || arch.empty()) {
    program.NeedsGc = true;
    context.GcRequired = true;
    return;
  }
  throw common::CompilerError("GcAnalysis",
                              "GC_REF / gc_alloc is only supported on AVR targets (detected arch: '" +
                                  arch + "'). Use @value classes or primitive types for other architectures.",
                              0, 0, 1);
}

} // namespace tevko::driver
