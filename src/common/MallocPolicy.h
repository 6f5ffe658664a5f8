// The process's heap policy, chosen once by the compiler's entry point.
//
// A compile allocates millions of small records and frees most of them in
// waves (a pass's tables, an optimised function's old body); glibc's default
// policy is tuned for long-running programs with other patterns.
#pragma once

namespace tevko::common {

// Sets the allocator's tuning for a batch compile. Call once, first thing in
// main, before any thread starts. Does nothing where the C library is not
// glibc or under sanitizers (their allocator ignores it).
void ApplyMallocPolicy();

} // namespace tevko::common
