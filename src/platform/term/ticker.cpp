// The timer tick thread of the terminal backend: runs vector 1Ch on the 18.2 Hz schedule,
// but wakes only for the ticks at which the routine would write something new (once a
// second for the clock), and shows what it wrote. While the main thread is busy (loading,
// saving, printing) it shows video memory on every tick, as the original machine's screen
// was its video memory. The BIOS tick count comes from the monotonic clock, set by the
// wall clock. It takes no signals; the wait and the signals are term.cpp's and
// termsig.cpp's.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <thread>

#include "platform/machine/backend_ops.h"
#include "platform/machine/bios.h"
#include "platform/term/term.h"
#include "platform/term/tickplan.h"
#include "platform/machine/video.h"

namespace pc::term {

namespace {

// A main thread at work for this long is shown by the tick thread: with a tick every
// 55 ms, what it writes reaches the terminal within 0.1 s. Shorter work (drawing a
// pop-up between two keys) is shown whole by the wait that follows it.
constexpr long long BUSY_NS = 40LL * 1000000;
// A wall clock this far from the count's time moves the count to it.
constexpr long long FOLLOW_NS = 1000000;
constexpr long long NEVER = LLONG_MAX;

// The tick thread and what it shares with the main thread.
struct ticker_state {
  int kick_fd = -1;  // the main thread wakes the tick thread: to plan anew, or to stop
  std::thread thread;
  std::atomic<bool> ticking{false};
  std::atomic<bool> run_now{false};  // the next wake runs the tick at once
  std::atomic<bool> replan{false};   // vector 1Ch or its plan changed
  std::atomic<long long> busy_since{0};    // monotonic ns; 0 while the main thread waits
  std::atomic<long long> asleep_until{0};  // the tick thread's next wake, monotonic ns
  // The local time in ns after the midnight of the day last set, less the monotonic
  // clock: the count's clock. NEVER until the tick starts.
  std::atomic<long long> local_less_mono{NEVER};
} tk;

long long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The local time of day by the wall clock, in ns after midnight; a leap second is the
// second before it once more.
long long wall_of_day() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  const long long sec = lt.tm_hour * 3600LL + lt.tm_min * 60LL + std::min(lt.tm_sec, 59);
  return sec * 1000000000LL + ts.tv_nsec;
}

// The count's clock is set from the wall clock at the start, and again when the wall clock
// has moved against the monotonic one (summer time, the clock set, the machine suspended).
// True when it was set.
bool follow_wall() {
  const long long m0 = now_ns(), wall = wall_of_day(), m1 = now_ns();
  const long long off = tk.local_less_mono.load();
  if (off != NEVER) {
    if (m1 - m0 >= FOLLOW_NS) return false;  // kept from running between: a later wake looks
    long long d = (wall - (m0 + off)) % tick::DAY_NS;
    if (d > tick::DAY_NS / 2) d -= tick::DAY_NS;
    if (d < -tick::DAY_NS / 2) d += tick::DAY_NS;
    if (d < FOLLOW_NS && d > -FOLLOW_NS) return false;
  }
  tk.local_less_mono.store(wall - m0);
  return true;
}

// Sleeps until the monotonic time at_ns (NEVER: until kicked); true when kicked. Without a
// kick channel (no descriptor was left for it) nobody can wake the sleep, so it lasts a
// tick at most and counts as a kick: the caller looks again at what it should do.
bool sleep_until(long long at_ns) {
  using tick::TICK_NS;
  for (;;) {
    timespec t{}, *limit = nullptr;
    const long long now = now_ns();
    if (at_ns != NEVER && at_ns - now <= 0) return false;
    if (at_ns != NEVER || tk.kick_fd < 0) {
      long long left = at_ns == NEVER ? TICK_NS : at_ns - now;
      if (tk.kick_fd < 0 && left > TICK_NS) left = TICK_NS;
      t = {static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
      limit = &t;
    }
    pollfd p{tk.kick_fd, POLLIN, 0};
    const int r = ::ppoll(&p, 1, limit, nullptr);
    if (tk.kick_fd < 0 && r == 0) return true;
    if (r > 0) {
      std::uint64_t n;
      [[maybe_unused]] const ssize_t got = ::read(tk.kick_fd, &n, sizeof n);
      return true;
    }
  }
}

void kick() {
  const std::uint64_t one = 1;
  if (tk.kick_fd >= 0) {
    [[maybe_unused]] const ssize_t r = ::write(tk.kick_fd, &one, sizeof one);
  }
}

// What the tick wrote, and the main thread's long work, reach the terminal: shown from
// here while the main thread waits or has been at work for a while. Otherwise, or when
// the main thread has the output (it may have read the cells before the tick wrote), the
// main thread's wait shows it.
void show(bool changed) {
  const long long since = tk.busy_since.load();
  const bool long_busy = since != 0 && now_ns() - since >= BUSY_NS;
  if (((since == 0 && changed) || long_busy) && flush_tick()) return;
  if (changed) wake();
}

// When to wake next, monotonic: at the tick next (NEVER: none), and while the main thread
// is at work, when it has been so for BUSY_NS and then on every tick.
long long wake_time(long long next, long long k, long long off) {
  long long at = next == NEVER ? NEVER : tick::due(next) - off;
  tk.asleep_until.store(at);  // before busy_since is read: see mark_busy
  const long long since = tk.busy_since.load();
  if (since == 0) return at;
  const long long busy_at = since + BUSY_NS;
  at = std::min(at, std::max(busy_at, tick::due(k + 1) - off));
  tk.asleep_until.store(at);
  return at;
}

// Tick k is the one under way: the count's time made a tick number, k % TICKS_PER_DAY
// the count. A wake that comes late runs the tick under way and skips the ones missed.
// The routine runs at the tick next_tick named, and at once when asked; a new routine
// or plan first runs at the next tick, as it would have on every tick.
void tick_loop() {
  long long next = NEVER;
  while (tk.ticking.load()) {
    const bool moved = follow_wall();
    const long long off = tk.local_less_mono.load();
    const long long k = tick::at(now_ns() + off);
    if (moved) next = k + 1;
    if (tk.replan.exchange(false)) next = std::min(next, k + 1);
    const bool run = tk.run_now.exchange(false) || k >= next;
    if (run) {
      pc::run_tick();
      const long count = static_cast<long>(k % TICKS_PER_DAY), n = pc::next_tick(count);
      next = n < 0 ? NEVER : k + (n - count);
    }
    show(run && pc::video_take_changed());
    sleep_until(wake_time(next, k, off));
  }
}

}  // namespace

// The tick thread takes no signals: they all go to the main thread.
void start_ticker() {
  tk.kick_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  mark_busy();
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  tk.ticking.store(true);
  tk.thread = std::thread(tick_loop);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop_ticker() {
  tk.ticking.store(false);
  kick();
  if (tk.thread.joinable()) tk.thread.join();
  if (tk.kick_fd >= 0) ::close(tk.kick_fd);
  tk.kick_fd = -1;
}

// The first screen comes with the time on it: the tick runs once as the program first
// waits instead of up to a second later.
void first_tick() {
  if (!st.first_wait) return;
  st.first_wait = false;
  tk.run_now.store(true);
  kick();
}

void mark_waiting() { tk.busy_since.store(0); }

// The tick thread asleep past the moment this work would need it is woken to plan anew.
// It stores its wake time before it reads busy_since, and this reads the wake time after
// storing busy_since: one of the two sees the other.
void mark_busy() {
  const long long t = now_ns();
  tk.busy_since.store(t);
  if (tk.asleep_until.load() > t + BUSY_NS) kick();
}

}  // namespace pc::term

namespace pc::term::ops {

// The count since local midnight at this moment, from the monotonic clock; any thread.
long bios_ticks() {
  const long long off = tk.local_less_mono.load(std::memory_order_relaxed);
  const long long local = off == term::NEVER ? term::wall_of_day() : term::now_ns() + off;
  return static_cast<long>(tick::at(local) % TICKS_PER_DAY);
}

void tick_plan_changed() {
  tk.replan.store(true);
  term::kick();
}

}  // namespace pc::term::ops
