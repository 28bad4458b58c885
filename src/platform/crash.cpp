// Fatal faults: the terminal back first, then the fault takes its course (the handler that
// was there before, such as a sanitizer's report, or the default action).
#include "crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace pc::crash {

namespace {
const int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction before[sizeof FAULTS / sizeof *FAULTS];
termios tio;
bool have_tio = false;
char bytes[512];
std::size_t len = 0;
bool armed = false;

void on_fault(int sig, siginfo_t *info, void *ctx) {
  if (len) (void)!::write(STDOUT_FILENO, bytes, len);
  if (have_tio) ::tcsetattr(STDIN_FILENO, TCSANOW, &tio);
  len = 0;
  have_tio = false;
  for (std::size_t i = 0; i < sizeof FAULTS / sizeof *FAULTS; ++i) {
    if (FAULTS[i] != sig) continue;
    const struct sigaction &old = before[i];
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
  if (armed) disarm();
  have_tio = saved != nullptr;
  if (saved) tio = *saved;
  len = n < sizeof bytes ? n : 0;
  std::memcpy(bytes, restore, len);
  struct sigaction sa {};
  sa.sa_sigaction = on_fault;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < sizeof FAULTS / sizeof *FAULTS; ++i) ::sigaction(FAULTS[i], &sa, &before[i]);
  armed = true;
}

void disarm() {
  if (!armed) return;
  for (std::size_t i = 0; i < sizeof FAULTS / sizeof *FAULTS; ++i) ::sigaction(FAULTS[i], &before[i], nullptr);
  armed = false;
}

}  // namespace pc::crash
