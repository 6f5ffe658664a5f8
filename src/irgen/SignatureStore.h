// What function records share instead of each holding a copy: the parsed
// parameter annotations of every registered definition, side by side in large
// blocks, and the class names and module prefixes the records name, each kept
// once. A record holds a span and views into it, so it stays small and copying
// it under a second name copies no text. Nothing is released before the
// generator ends, so the spans and views stay valid as long as the records.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/NameHash.h"
#include "frontend/Ast.h"
#include "irgen/TypeAnnotation.h"

namespace tevko::irgen {

class SignatureStore {
public:
  SignatureStore() = default;
  SignatureStore(const SignatureStore&) = delete;
  SignatureStore& operator=(const SignatureStore&) = delete;

  // The annotations of `def`'s parameters, parsed in order. Their texts are
  // views into the definition, which outlives the generator.
  std::span<const TypeAnnotation> ParamTypes(const frontend::FunctionDef& def) {
    const std::size_t n = def.Params.size();
    if (n == 0) return {};
    if (blocks_.empty() || used_ + n > blockSize_) {
      blockSize_ = n > kBlock ? n : kBlock;
      blocks_.push_back(std::make_unique<TypeAnnotation[]>(blockSize_));
      used_ = 0;
    }
    TypeAnnotation* out = blocks_.back().get() + used_;
    used_ += n;
    for (std::size_t i = 0; i < n; ++i) out[i] = TypeAnnotation::Parse(def.Params[i].Type);
    return {out, n};
  }

  // A lasting view of `text`, shared with every other record naming it.
  std::string_view Text(std::string_view text) {
    auto it = texts_.find(text);
    if (it == texts_.end()) it = texts_.emplace(text).first;
    return *it;
  }

private:
  static constexpr std::size_t kBlock = 1024;

  std::vector<std::unique_ptr<TypeAnnotation[]>> blocks_;
  std::size_t blockSize_ = 0;
  std::size_t used_ = 0;
  // Nodes never move, so views of the strings in them stay valid.
  std::unordered_set<std::string, common::NameHash, std::equal_to<>> texts_;
};

} // namespace tevko::irgen
