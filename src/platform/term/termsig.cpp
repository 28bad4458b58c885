// Signals of the terminal backend: the handlers only set a flag and wake the main thread's
// wait; the main thread acts on them there and at the busy points of long work. Stop
// (SIGTSTP) gives the terminal back and stops; continue (SIGCONT, also after SIGSTOP)
// takes it again and repaints. Ours are installed before ncurses starts, so that it
// installs none of its own, and they stay until the program has ended.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/term/term.h"

namespace pc::term {

std::atomic<int> wake_fd{-1};

namespace {

const int HANDLED[] = {SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE, SIGTSTP, SIGCONT};
constexpr std::size_t NHANDLED = sizeof HANDLED / sizeof HANDLED[0];

// What the handlers set for the main thread, and the actions ours replaced.
struct signal_state {
  volatile std::sig_atomic_t got_winch = 0, got_fatal = 0, got_stop = 0, got_cont = 0;
  struct sigaction old_action[NHANDLED] = {};
  bool installed = false;
} sg;

extern "C" void on_signal(int sig) {
  const int saved = errno;
  switch (sig) {
    case SIGWINCH: sg.got_winch = 1; break;
    case SIGTSTP: sg.got_stop = 1; break;
    case SIGCONT: sg.got_cont = 1; break;
    default: sg.got_fatal = sig; break;
  }
  wake();
  errno = saved;
}

struct sigaction mine(int sig) {
  struct sigaction sa {};
  sa.sa_handler = sig == SIGPIPE ? SIG_IGN : on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sa;
}

// The terminal goes back to the shell while the program is stopped.
void suspend() {
  give_back();
  stop_self();
  sg.got_cont = 0;  // this continue is the one take_again answers
  take_again();
}

}  // namespace

void wake() {
  const std::uint64_t one = 1;
  const int fd = wake_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t r = ::write(fd, &one, sizeof one);
  }
}

void install_signals() {
  for (std::size_t i = 0; i < NHANDLED; ++i) {
    const struct sigaction sa = mine(HANDLED[i]);
    sigaction(HANDLED[i], &sa, sg.installed ? nullptr : &sg.old_action[i]);
  }
  sg.installed = true;
}

void reassert_signals() {
  for (const int sig : HANDLED) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    const struct sigaction sa = mine(sig);
    if (now.sa_handler != sa.sa_handler) sigaction(sig, &sa, nullptr);
  }
}

void restore_signals() {
  if (!sg.installed) return;
  for (std::size_t i = 0; i < NHANDLED; ++i) sigaction(HANDLED[i], &sg.old_action[i], nullptr);
  sg.installed = false;
}

void handle_signals() {
  if (st.ending) return;
  if (sg.got_fatal) fatal_signal(sg.got_fatal);
  bool repainted = false;
  if (sg.got_stop) {
    sg.got_stop = 0;
    suspend();
    repainted = true;
  }
  if (sg.got_cont) {  // stopped by SIGSTOP, which nobody sees: the terminal may be anyhow now
    sg.got_cont = 0;
    give_back();
    take_again();
    repainted = true;
  }
  if (sg.got_winch) {
    sg.got_winch = 0;
    if (!repainted) repaint_all();
  }
}

// SIGTSTP's own action, so that a shell sees the job stopped as by Ctrl-Z. In a process
// group that job control does not reach (an orphaned one) the system drops the stop, and
// the program goes on at once.
void stop_self() {
  struct sigaction dfl {}, ours_before {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours_before);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours_before, nullptr);
}

}  // namespace pc::term
