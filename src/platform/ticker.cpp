// The timer tick thread of the terminal backend: runs vector 1Ch on the 18.2 Hz schedule,
// wakes the main thread when video memory changed, and shows video memory itself while
// the main thread is busy (loading, saving, printing), as the original machine's screen
// was its video memory. It takes no signals; the wait and the signals are term.cpp's and
// termsig.cpp's.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <thread>

#include "backend.h"
#include "bios.h"
#include "term.h"
#include "video.h"

namespace pc::term {

namespace {

// A main thread at work for this long is shown by the tick thread: with a tick every
// 55 ms, what it writes reaches the terminal within 0.1 s. Shorter work (drawing a
// pop-up between two keys) is shown whole by the wait that follows it.
constexpr long long BUSY_NS = 40LL * 1000000;

int kick_fd = -1;  // the main thread asks the tick thread for one tick now, or to stop
std::thread ticker;
std::atomic<bool> ticking{false};
std::atomic<long long> busy_since{0};  // monotonic ns; 0 while the main thread waits

long long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Sleeps until the monotonic time at_ns; true when woken early through kick_fd.
bool sleep_until(long long at_ns) {
  for (;;) {
    const long long left = at_ns - now_ns();
    if (left <= 0) return false;
    const timespec t{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    pollfd p{kick_fd, POLLIN, 0};
    if (::ppoll(&p, 1, &t, nullptr) > 0) {
      std::uint64_t n;
      [[maybe_unused]] const ssize_t r = ::read(kick_fd, &n, sizeof n);
      return true;
    }
  }
}

void kick() {
  const std::uint64_t one = 1;
  if (kick_fd >= 0) {
    [[maybe_unused]] const ssize_t r = ::write(kick_fd, &one, sizeof one);
  }
}

bool main_busy() {
  const long long since = busy_since.load(std::memory_order_relaxed);
  return since != 0 && now_ns() - since >= BUSY_NS;
}

// 18.2 times a second on an absolute schedule: tick k is due k * 86400 s / 1,573,040
// after the start, so rounding never adds up. After a stall (the process was stopped)
// the schedule skips ahead instead of firing the missed ticks in a burst.
void tick_loop() {
  constexpr long long DAY_NS = 86400LL * 1000000000LL;
  constexpr long long Q = DAY_NS / pc::TICKS_PER_DAY, R = DAY_NS % pc::TICKS_PER_DAY;
  auto due = [](long long k) { return k * Q + k * R / pc::TICKS_PER_DAY; };
  const long long start_ns = now_ns();
  for (long long k = 1; ticking.load(std::memory_order_relaxed); ++k) {
    const bool kicked = sleep_until(start_ns + due(k));
    if (!ticking.load(std::memory_order_relaxed)) break;
    pc::run_tick();
    if (pc::video_take_changed()) wake();
    if (main_busy()) flush_busy();
    if (kicked) {  // an extra tick: the scheduled one is still due
      --k;
      continue;
    }
    const long long late = now_ns() - start_ns - due(k + 1);
    if (late > 0) k += late / Q;
  }
}

}  // namespace

// The tick thread takes no signals: they all go to the main thread.
void start_ticker() {
  kick_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  mark_busy();
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  ticking.store(true);
  ticker = std::thread(tick_loop);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop_ticker() {
  ticking.store(false);
  kick();
  if (ticker.joinable()) ticker.join();
  if (kick_fd >= 0) ::close(kick_fd);
  kick_fd = -1;
}

// The first screen comes with the time on it: the tick runs once as the program first
// waits instead of up to a tick later.
void first_tick() {
  if (!st.first_wait) return;
  st.first_wait = false;
  kick();
}

void mark_waiting() { busy_since.store(0, std::memory_order_relaxed); }
void mark_busy() { busy_since.store(now_ns(), std::memory_order_relaxed); }

}  // namespace pc::term
