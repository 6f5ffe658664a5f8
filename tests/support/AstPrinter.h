// Test-only printer of syntax trees in one canonical text form, so tests can
// compare whole trees as strings.
//
// Form: a node is "(ClassName@Line field field ...)" with its fields in
// declaration order ("@Line" only when the line is not 0); strings are
// double-quoted with C escapes, an absent node or string is "null", lists are
// "[a b]", maps "{key=value ...}", operators by member name. FunctionDef
// prints Name, Params, ReturnType and Body, then only its decorator fields
// that differ from their defaults, as Name=value (or the bare flag name).
// Records: (Param "name" "type" default), (Text "run"),
// (Interp expr "spec"), (Elif cond body), (Except "Type" [body]),
// (Entry key value), (Case pattern guard "capture" body).
#pragma once

#include <string>

#include "frontend/Ast.h"

namespace tevko::testing {

std::string PrintNode(const frontend::ASTNode* node);
std::string PrintParam(const frontend::Param& param);

} // namespace tevko::testing
