// What an interrupted compile leaves behind: nothing. An output file is
// written to a temporary file beside its destination (OutputFile); when the
// user interrupts the compiler (SIGINT, SIGTERM, SIGHUP) while one exists, the
// handler removes it and the process then ends by that same signal, so the
// shell reports status 128 plus the signal's number and a script or make that
// ran the compiler stops as it would for any interrupted command. The
// destination is never touched: an earlier output stays as it was.
//
// The handler makes only async-signal-safe calls (unlink, sigaction, raise);
// the names it removes are registered as plain NUL-terminated strings.
#pragma once

#include <csignal>

namespace tevko::ir {

class InterruptCleanup {
public:
  // Installs the handler for the three signals, once, from the compiler's
  // main. A signal the process was started with ignored (nohup, a background
  // job) stays ignored.
  static void Install();

  // While registered, `path` is removed on an interrupt. The string must stay
  // valid until Unregister; a few files may be registered at once.
  static void Register(const char* path);
  static void Unregister(const char* path);

  // Holds the three signals back for its lifetime, so that a file is never
  // created without being registered.
  class Hold {
  public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    sigset_t previous_;
  };
};

} // namespace tevko::ir
