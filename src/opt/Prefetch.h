// Walks over a long body are bound by memory latency: every instruction is
// a separate record reached through the list. Asking for the record a few
// places ahead lets those loads overlap.
#pragma once

#include <cstddef>

namespace tevko::opt {

inline constexpr std::size_t kPrefetchDistance = 32;

// Starts loading the record that list[i + kPrefetchDistance] points to.
template <class List>
inline void PrefetchAhead(const List& list, std::size_t i) {
  if (i + kPrefetchDistance < list.size()) __builtin_prefetch(list[i + kPrefetchDistance].get());
}

} // namespace tevko::opt
