// The process's heap policy, chosen once by the entry point.
//
// A compile allocates millions of small records and frees most of them in
// waves (a pass's tables, an optimised function's old body); glibc's default
// policy is tuned for long-running programs with other patterns.
#pragma once

namespace tevko::common {

// Sets the allocator's tuning for a batch compile. Call once, first thing in
// main, before any thread starts, with main's argv: where the system offers
// transparent huge pages and the C library can back its heap with them only
// when told so at start-up, this starts the program again in place (same
// process, same arguments) with that setting; the new start returns here
// normally. Does nothing where the C library is not glibc or under
// sanitizers (their allocator ignores it).
void ApplyMallocPolicy(char** argv);

} // namespace tevko::common
