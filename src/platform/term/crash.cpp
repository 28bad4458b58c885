// Fatal faults: the terminal back first, then the fault takes its course (the handler that
// was there before, such as a sanitizer's report, or the default action).
#include "platform/term/crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace pc::crash {

namespace {
const int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t NFAULTS = sizeof FAULTS / sizeof *FAULTS;

// What a fault gives back, and the handlers that were there before ours.
struct crash_state {
  struct sigaction before[NFAULTS] = {};
  termios tio{};
  bool have_tio = false;
  char bytes[512] = {};  // the terminal's restore string
  std::size_t len = 0;
  bool armed = false;
} cs;

void on_fault(int sig, siginfo_t *info, void *ctx) {
  if (cs.len) (void)!::write(STDOUT_FILENO, cs.bytes, cs.len);
  if (cs.have_tio) ::tcsetattr(STDIN_FILENO, TCSANOW, &cs.tio);
  cs.len = 0;
  cs.have_tio = false;
  for (std::size_t i = 0; i < NFAULTS; ++i) {
    if (FAULTS[i] != sig) continue;
    const struct sigaction &old = cs.before[i];
    if (old.sa_flags & SA_SIGINFO) {
      if (old.sa_sigaction) return old.sa_sigaction(sig, info, ctx);
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
      return old.sa_handler(sig);
    }
    ::sigaction(sig, &old, nullptr);
    ::raise(sig);  // the default action, once the handler returns
  }
}
}  // namespace

void arm(const termios *saved, const char *restore, std::size_t n) {
  if (cs.armed) disarm();
  cs.have_tio = saved != nullptr;
  if (saved) cs.tio = *saved;
  cs.len = n < sizeof cs.bytes ? n : 0;
  std::memcpy(cs.bytes, restore, cs.len);
  struct sigaction sa {};
  sa.sa_sigaction = on_fault;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < NFAULTS; ++i) ::sigaction(FAULTS[i], &sa, &cs.before[i]);
  cs.armed = true;
}

void disarm() {
  if (!cs.armed) return;
  for (std::size_t i = 0; i < NFAULTS; ++i) ::sigaction(FAULTS[i], &cs.before[i], nullptr);
  cs.armed = false;
}

}  // namespace pc::crash
