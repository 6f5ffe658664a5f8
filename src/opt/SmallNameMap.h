// A map from names to values for the facts a walk holds between two labels:
// usually a handful, cleared often. Up to a few entries live in a short
// list searched in place (no hashing, no node per entry); past that the
// map moves to a hash table until the next Clear. Keys are views: the
// caller keeps the names alive. No order is observable.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tevko::opt {

template <class V>
class SmallNameMap {
public:
  bool Empty() const { return list_.empty() && table_.empty(); }

  V* Find(std::string_view name) {
    if (!table_.empty()) {
      const auto it = table_.find(name);
      return it == table_.end() ? nullptr : &it->second;
    }
    for (Entry& e : list_)
      if (e.first == name) return &e.second;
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
    for (std::size_t k = 0; k < list_.size(); ++k)
      if (list_[k].first == name) {
        if (taken != nullptr) *taken = std::move(list_[k].second);
        if (k + 1 != list_.size()) list_[k] = std::move(list_.back());
        list_.pop_back();
        return true;
      }
    return false;
  }

  void Clear() {
    list_.clear();
    if (!table_.empty()) table_.clear(); // clear() wipes every bucket even when empty
  }

  // Calls f(name, value) for every entry.
  template <class F>
  void ForEach(F&& f) {
    if (!table_.empty())
      for (auto& [name, value] : table_) f(name, value);
    else
      for (Entry& e : list_) f(e.first, e.second);
  }

private:
  using Entry = std::pair<std::string_view, V>;
  static constexpr std::size_t kListSize = 16;

  // `name` is absent.
  V& Add(std::string_view name, V value) {
    if (table_.empty() && list_.size() < kListSize) {
      list_.emplace_back(name, std::move(value));
      return list_.back().second;
    }
    if (table_.empty()) {
      for (Entry& e : list_) table_.emplace(e.first, std::move(e.second));
      list_.clear();
    }
    return table_.emplace(name, std::move(value)).first->second;
  }

  std::vector<Entry> list_;
  std::unordered_map<std::string_view, V> table_;
};

} // namespace tevko::opt
