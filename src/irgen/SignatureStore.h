// What function records share instead of each holding a copy: the parsed
// parameter annotations of the registered definitions, in large blocks, each
// list of annotation texts parsed and kept once, the parsed return
// annotations, one per text, and lasting copies of texts. A record holds
// pointers into it, so it stays small and copying it under a second name
// copies no text. Nothing is released before the generator ends, so the
// pointers and views stay valid as long as the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ir/NameHash.h"
#include "frontend/Ast.h"
#include "irgen/NameIndex.h"
#include "irgen/TypeAnnotation.h"

namespace tevko::irgen {

class SignatureStore {
public:
  SignatureStore() = default;
  SignatureStore(const SignatureStore&) = delete;
  SignatureStore& operator=(const SignatureStore&) = delete;

  // The annotations of `def`'s parameters, parsed in order. Their texts are
  // views into the definition, which outlives the generator. Definitions
  // whose parameters are annotated alike (most of a program's) share one
  // run: an annotation is a function of its text.
  std::span<const TypeAnnotation> ParamTypes(const frontend::FunctionDef& def) {
    const std::size_t n = def.Params.size();
    if (n == 0) return {};
    signature_.clear();
    for (const frontend::Param& p : def.Params) {
      signature_.append(p.Type.View());
      signature_.push_back('\0');
    }
    const auto known = signatures_.find(std::string_view(signature_));
    if (known != signatures_.end()) return known->second;
    TypeAnnotation* out = annotations_.Take(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = TypeAnnotation::Parse(def.Params[i].Type);
    signatures_.emplace(signature_, std::span<const TypeAnnotation>(out, n));
    return {out, n};
  }

  // The annotation of `def`'s return type, parsed once per text: a program
  // has few return types and many functions.
  const TypeAnnotation& ReturnType(const frontend::FunctionDef& def) {
    const std::string_view text = def.ReturnType.View();
    const auto known = returns_.find(text);
    if (known != returns_.end()) return *known->second;
    TypeAnnotation* out = annotations_.Take(1);
    *out = TypeAnnotation::Parse(text);
    returns_.emplace(text, out);
    return *out;
  }

  // A lasting view of `text`, shared with every other record naming it.
  std::string_view Text(std::string_view text) {
    const ir::HashedName key(text);
    if (const char* held = texts_.find(key)) return {held, text.size()};
    const char* copy = Keep(text);
    texts_.insert(std::string_view(copy, text.size()), key.Hash, copy);
    return {copy, text.size()};
  }

private:
  // Runs of T cut from blocks that never move or shrink; a run longer than
  // a block gets a block of its own.
  template <class T, std::size_t kBlock>
  class Blocks {
  public:
    T* Take(std::size_t n) {
      if (blocks_.empty() || used_ + n > size_) {
        size_ = n > kBlock ? n : kBlock;
        blocks_.push_back(std::make_unique<T[]>(size_));
        used_ = 0;
      }
      T* run = blocks_.back().get() + used_;
      used_ += n;
      return run;
    }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
  };

  // A copy of `text` among the kept characters. One byte more than the
  // text, so that even an empty text has a place of its own for the index to
  // point to.
  const char* Keep(std::string_view text) {
    char* copy = chars_.Take(text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    return copy;
  }

  Blocks<TypeAnnotation, 1024> annotations_;
  // The runs by their parameters' annotation texts, each followed by a NUL.
  std::unordered_map<std::string, std::span<const TypeAnnotation>, ir::NameHash, std::equal_to<>> signatures_;
  std::string signature_;  // the key being looked up, reused
  // The return annotations by their texts, views of the symbols' texts.
  std::unordered_map<std::string_view, const TypeAnnotation*, ir::NameHash> returns_;
  // The texts, each indexed by its copy.
  Blocks<char, 8192> chars_;
  NameIndex<const char> texts_;
};

} // namespace tevko::irgen
