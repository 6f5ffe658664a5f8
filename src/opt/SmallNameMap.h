// A map from names to values for the facts a walk holds between two labels:
// usually a handful, cleared often. Up to a few entries live in a short
// list inside the map, searched in place (no hashing, no node per entry, no
// allocation at all for a short function); past that the map moves to a
// hash table until the next Clear. Keys are views: the caller keeps the
// names alive. Values are small and default-constructible. No order is
// observable.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tevko::opt {

template <class V>
class SmallNameMap {
public:
  bool Empty() const { return count_ == 0 && table_.empty(); }

  V* Find(std::string_view name) {
    if (!table_.empty()) {
      const auto it = table_.find(name);
      return it == table_.end() ? nullptr : &it->second;
    }
    for (std::size_t k = 0; k < count_; ++k)
      if (list_[k].first == name) return &list_[k].second;
    return nullptr;
  }
  const V* Find(std::string_view name) const { return const_cast<SmallNameMap*>(this)->Find(name); }

  // The value of `name`, made with V{} when absent.
  V& operator[](std::string_view name) {
    if (V* v = Find(name)) return *v;
    return Add(name, V{});
  }

  void Assign(std::string_view name, V value) {
    if (V* v = Find(name)) *v = std::move(value);
    else Add(name, std::move(value));
  }

  // Removes `name`; true when it was there. `taken`, when given, receives its value.
  bool Erase(std::string_view name, V* taken = nullptr) {
    if (!table_.empty()) {
      const auto it = table_.find(name);
      if (it == table_.end()) return false;
      if (taken != nullptr) *taken = std::move(it->second);
      table_.erase(it);
      return true;
    }
    for (std::size_t k = 0; k < count_; ++k)
      if (list_[k].first == name) {
        if (taken != nullptr) *taken = std::move(list_[k].second);
        if (k + 1 != count_) list_[k] = std::move(list_[count_ - 1]);
        --count_;
        return true;
      }
    return false;
  }

  void Clear() {
    count_ = 0;
    if (!table_.empty()) table_.clear(); // clear() wipes every bucket even when empty
  }

  // Removes every entry whose name `pred(name)` accepts.
  template <class P>
  void EraseIf(P&& pred) {
    if (!table_.empty()) {
      std::erase_if(table_, [&](const auto& entry) { return pred(entry.first); });
      return;
    }
    std::size_t out = 0;
    for (std::size_t k = 0; k < count_; ++k)
      if (!pred(list_[k].first)) {
        if (out != k) list_[out] = std::move(list_[k]);
        ++out;
      }
    count_ = out;
  }

  // Calls f(name, value) for every entry.
  template <class F>
  void ForEach(F&& f) {
    if (!table_.empty())
      for (auto& [name, value] : table_) f(name, value);
    else
      for (std::size_t k = 0; k < count_; ++k) f(list_[k].first, list_[k].second);
  }

private:
  using Entry = std::pair<std::string_view, V>;
  static constexpr std::size_t kListSize = 16;

  // `name` is absent.
  V& Add(std::string_view name, V value) {
    if (table_.empty() && count_ < kListSize) {
      list_[count_] = Entry(name, std::move(value));
      return list_[count_++].second;
    }
    if (table_.empty()) {
      for (std::size_t k = 0; k < count_; ++k) table_.emplace(list_[k].first, std::move(list_[k].second));
      count_ = 0;
    }
    return table_.emplace(name, std::move(value)).first->second;
  }

  std::array<Entry, kListSize> list_;
  std::size_t count_ = 0;
  std::unordered_map<std::string_view, V> table_;
};

} // namespace tevko::opt
