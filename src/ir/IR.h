// The IR library: everything a producer or consumer of IR programs needs.
//
// Design:
// - Operand and instruction kinds are each described once, in Operands.def
//   and Instructions.def (kind, .mir tag, members in declaration order with
//   their category and, for instructions, their read/write role). The record
//   structs, positional constructors, kind enums, name and tag tables,
//   equality, hashing, the member visitors (ForEachMember, for the .mir
//   writer) and the operand-role queries (ForEachReadOperand,
//   ForEachWrittenOperand, JumpLabelOf) are all expanded from those rows, so a
//   tag, a member order or a role cannot drift between them.
// - Operands are immutable, one record per distinct value (OperandTable.h),
//   and held through Ref<T> (ValPtr), a four-byte cell number, so instructions share
//   them freely. Instructions live
//   by value in their function's body (Instr, Instr.h): a body is one
//   allocation of fixed slots, not one counted record per instruction. A
//   change is a new instruction, made with With(record, &Kind::Member,
//   value). == is value equality for both (the kind, then the members in
//   order; lists by identity, so it never walks a list); Same() asks two
//   operand handles for identity. Kind tests are a compare of the Kind field
//   (As<T>, Is<T>, Visit), never a dynamic_cast.
// - Lists and texts inside records (Args, Operands, Bytes, line texts) are
//   plain handles on payloads that last the compile (SharedList.h,
//   SharedText.h): built whole before the record; lists compare by identity.
// - Function and ProgramIR are plain mutable values; copying a ProgramIR
//   copies its lists and instructions and shares the operands.
// - The only process-wide state is DataTypeExtensions::PointerSize (and,
//   one per thread, the operand table and the payload store).
#pragma once

#include "ir/AsmGlobalRefs.h"
#include "ir/CodeGen.h"
#include "ir/ConstantFolding.h"
#include "ir/DataType.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/IrText.h"
#include "ir/ProgramIR.h"
#include "ir/Val.h"
#include "ir/Vtable.h"
