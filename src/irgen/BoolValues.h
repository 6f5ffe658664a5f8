// True and False carried to a place that reads them back as numbers: a
// function's result, a parameter, an attribute. Python keeps a bool a bool
// there and prints True; such a place here holds a number and would print 1.
// Where the place is followed as a bool (a `-> bool` function, a `bool`
// parameter, an attribute only given bools) nothing is refused; elsewhere the
// statement or call is refused with what to write instead.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "frontend/Ast.h"
#include "irgen/FunctionInfo.h"

namespace tevko::irgen {

class Generator;

// `return value` in the function `returning`, whose callers read its result
// as a number.
void RefuseBoolReturn(Generator& gen, const frontend::Expression* value, const std::string& returning);

// The arguments of `call` to `callee`: a bool given to a parameter that is
// not a bool, where the callee's body may show it (print it, pass it on,
// store it) rather than only compute with it.
// The defaults of the parameters the call leaves out are checked alike.
void RefuseBoolArguments(Generator& gen, const frontend::CallExpr& call, const FunctionInfo& callee);
// The same for `def`'s parameters `params`, the call's arguments given from
// `params[first]` on (a method's self is no argument).
void RefuseBoolArguments(Generator& gen, const frontend::CallExpr& call, const frontend::FunctionDef& def,
                         std::span<const frontend::Param> params, std::size_t first);

// `object.member = value`, where the attribute is not one only given bools.
void RefuseBoolAttribute(const Generator& gen, std::string_view member, const frontend::Expression* value);

} // namespace tevko::irgen
