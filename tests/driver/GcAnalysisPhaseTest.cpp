/*
 * Tests for the GC analysis phase, checked two ways. First, HasGcRefOperand is called directly on
 * single instructions from a table. Second, Execute is run on whole programs through RunWith.
 * RunWith sets Device.Arch, installs the program, captures standard error and records HasErrors,
 * Ir->NeedsGc and GcRequired. Programs come either from a list of globals or from one instruction
 * wrapped in a small main function. A context with no program must fail without printing anything.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "driver/GcAnalysisPhase.h"
#include "frontend/CompilationContext.h"
#include "ir/IR.h"

using namespace tevko::ir;
using tevko::frontend::CompilationContext;
using tevko::common::CompilerOptions;
using tevko::driver::GcAnalysisPhase;

namespace {

// Only the file path is set; it becomes the "main.py" prefix of the error line expected when a
// target refuses heap use.
CompilerOptions MainOptions() {
  CompilerOptions o;
  o.FilePath = "main.py";
  return o;
}

// Each helper builds a fresh value per call, so no two instructions share an operand. GcVar and
// GcTmp are the two GC_REF value kinds the operand check accepts, as opposed to a GC_REF memory
// address.
ValPtr GcVar() { return Make<Variable>(tevko::testing::Sym("f.p"), DataType::GC_REF); }
ValPtr GcTmp() { return Make<Temporary>(tevko::testing::Sym("tmp_0"), DataType::GC_REF); }
ValPtr U16Var() { return Make<Variable>(tevko::testing::Sym("f.x"), DataType::UINT16); }
ValPtr None() { return Make<NoneVal>(); }

// One table row: the instruction and whether HasGcRefOperand should report a GC_REF variable or
// temporary among its operands.
struct OperandCase {
  const char* name;
  Instr instruction;
  bool expected;
};

// The cases show that only Copy, Return, Call, Binary and Unary are inspected. A reference counts
// in any position: source, destination, return value, call destination or an argument after the
// first. LoadIndirect, Bitcast and IndirectCall never count, even with GC_REF operands.
TEST(GcAnalysisPhaseTest, HasGcRefOperandLooksOnlyAtTheListedKindsAndMembers) {
  const std::vector<OperandCase> cases = {
      {"copy src", Make<Copy>(GcVar(), U16Var()), true},
      {"copy dst temporary", Make<Copy>(U16Var(), GcTmp()), true},
      {"copy without refs", Make<Copy>(U16Var(), U16Var()), false},
      {"return value", Make<Return>(GcTmp()), true},
      {"return none", Make<Return>(None()), false},
      {"call dst", Make<Call>(tevko::testing::Sym("g"), MakeValList({}), GcVar()), true},
      {"call later arg", Make<Call>(tevko::testing::Sym("g"), MakeValList({U16Var(), GcVar()}), None()), true},
      {"call without refs", Make<Call>(tevko::testing::Sym("g"), MakeValList({U16Var()}), None()), false},
      {"binary src2", Make<Binary>(BinaryOp::Add, U16Var(), GcVar(), U16Var()), true},
      {"unary dst", Make<Unary>(UnaryOp::Neg, U16Var(), GcTmp()), true},
      // A GC_REF typed memory address is not a variable or temporary.
      {"memory address", Make<Copy>(Make<MemoryAddress>(16, DataType::GC_REF), U16Var()), false},
      // Kinds outside the table never count, whatever they carry.
      {"load through pointer", Make<LoadIndirect>(U16Var(), GcVar(), DataType::UINT8), false},
      {"bitcast", Make<Bitcast>(GcVar(), U16Var()), false},
      {"indirect call", Make<IndirectCall>(U16Var(), MakeValList({GcVar()}), GcVar()), false},
  };
  // The row name is streamed so a failing row can be told apart in the output.
  for (const OperandCase& c : cases)
    EXPECT_EQ(GcAnalysisPhase::HasGcRefOperand(*c.instruction), c.expected) << c.name;
}

// What one Execute leaves behind; gcUsed is never filled by RunWith and keeps its default.
struct ArchRun {
  bool gcUsed = false;
  bool hasErrors = false;
  bool needsGc = false;
  bool gcRequired = false;
  std::string stderrText;
};

// Reads context.Ir after Execute, so the caller must always pass a program; the outcome is taken
// from the context fields, not from a return value.
ArchRun RunWith(const std::string& arch, std::shared_ptr<ProgramIR> program) {
  CompilationContext context(MainOptions());
  context.Device.Arch = arch;
  context.Ir = std::move(program);
  testing::internal::CaptureStderr();
  GcAnalysisPhase().Execute(context);
  ArchRun run;
  run.stderrText = testing::internal::GetCapturedStderr();
  run.hasErrors = context.HasErrors;
  run.needsGc = context.Ir->NeedsGc;
  run.gcRequired = context.GcRequired;
  return run;
}

// A UINT8 global comes first, so detection has to look past a non-heap global to find the GC_REF
// one.
std::shared_ptr<ProgramIR> WithGcGlobal() {
  auto program = std::make_shared<ProgramIR>();
  program->Globals.push_back(Make<Variable>(tevko::testing::Sym("x"), DataType::UINT8));
  program->Globals.push_back(Make<Variable>(tevko::testing::Sym("heap"), DataType::GC_REF));
  return program;
}

// The instruction sits between a DebugLine and a final Return(None), and the function is named
// main.
std::shared_ptr<ProgramIR> WithInstruction(Instr instruction) {
  auto program = std::make_shared<ProgramIR>();
  Function f;
  f.Name = tevko::testing::Sym("main");
  f.Body = {Make<DebugLine>(1, "x", "main.py", false), std::move(instruction), Make<Return>(None())};
  program->Functions.push_back(std::move(f));
  return program;
}

// The architecture is compared case-sensitively: "avr" and the empty string accept heap use and
// mark NeedsGc and GcRequired. "AVR", "riscv" and "pio" are refused, and NeedsGc then stays false.
TEST(GcAnalysisPhaseTest, HeapUseIsAcceptedOnlyForAvrOrNoArchitecture) {
  for (const char* arch : {"avr", ""}) {
    ArchRun run = RunWith(arch, WithGcGlobal());
    EXPECT_FALSE(run.hasErrors) << arch;
    EXPECT_TRUE(run.needsGc) << arch;
    EXPECT_TRUE(run.gcRequired) << arch;
  }
  for (const char* arch : {"AVR", "riscv", "pio"}) {
    ArchRun run = RunWith(arch, WithGcGlobal());
    EXPECT_TRUE(run.hasErrors) << arch;
    EXPECT_FALSE(run.needsGc) << arch;
    EXPECT_EQ(run.stderrText,
              "main.py:0:1: error: GcAnalysis: GC_REF / gc_alloc is only supported on AVR targets "
              "(detected arch: '" + std::string(arch) +
                  "'). Use @value classes or primitive types for other architectures.\n")
        << arch;
  }
}

// GcAlloc, GcRoot and GcUnroot count as heap use even though every operand here is UINT16; the
// Copy counts only through its GC_REF temporary source.
TEST(GcAnalysisPhaseTest, EachHeapInstructionCountsAsUse) {
  for (Instr instruction : {Instr(Make<GcAlloc>(Make<Constant>(4), U16Var())),
                               Instr(Make<GcRoot>(U16Var())), Instr(Make<GcUnroot>(U16Var())),
                               Instr(Make<Copy>(GcTmp(), U16Var()))}) {
    EXPECT_TRUE(RunWith("riscv", WithInstruction(instruction)).hasErrors) << KindName(instruction->Kind);
    EXPECT_TRUE(RunWith("avr", WithInstruction(instruction)).needsGc) << KindName(instruction->Kind);
  }
}

// Same program as the LoadIndirect row of the operand table; on riscv nothing is printed and no
// flag is set.
TEST(GcAnalysisPhaseTest, NoHeapUsePassesOnAnyArchitecture) {
  // A GC_REF reached only through a pointer load is not heap use.
  auto program = WithInstruction(Make<LoadIndirect>(U16Var(), GcVar(), DataType::UINT8));
  ArchRun run = RunWith("riscv", program);
  EXPECT_FALSE(run.hasErrors);
  EXPECT_FALSE(run.needsGc);
  EXPECT_FALSE(run.gcRequired);
  EXPECT_EQ(run.stderrText, "");
}

// No Ir is installed. The guard fails by setting HasErrors alone, with an empty standard error.
TEST(GcAnalysisPhaseTest, MissingProgramFailsTheGuardSilently) {
  CompilationContext context(MainOptions());
  testing::internal::CaptureStderr();
  GcAnalysisPhase().Execute(context);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(context.HasErrors);
}

} // namespace
