#include "ir/InterruptCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <stdexcept>

namespace tevko::ir {

namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler can only reach what the process holds in static storage:
// the one table of this kind. Lock-free atomics are safe to read in a handler.
std::array<std::atomic<const char*>, 4> registered{};
static_assert(std::atomic<const char*>::is_always_lock_free);

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

void RemoveAndEnd(int signal) {
  for (const std::atomic<const char*>& slot : registered) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  // Ends by the signal itself: it is held back until this handler returns,
  // and then takes the default action.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

} // namespace

void InterruptCleanup::Install() {
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  // One cleanup at a time: the other two signals wait while it runs.
  action.sa_mask = InterruptSignals();
  for (int signal : kSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

void InterruptCleanup::Register(const char* path) {
  for (std::atomic<const char*>& slot : registered) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
  throw std::logic_error("more output files open at once than an interrupt can remove");
}

void InterruptCleanup::Unregister(const char* path) {
  for (std::atomic<const char*>& slot : registered) {
    const char* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

InterruptCleanup::Hold::Hold() {
  const sigset_t held = InterruptSignals();
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

InterruptCleanup::Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

} // namespace tevko::ir
