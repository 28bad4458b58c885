// The tool's backend: the platform without a terminal. Nothing is shown, no key ever comes,
// output goes to the standard streams, and time is the real clock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "backend.h"

namespace pc::backend {

void open() {}
void close() {}

// No key will ever come: a wait with a time limit returns at once; a wait for a key
// would never end, so it is a fault of the tool.
void wait(int timeout_ms) {
  if (timeout_ms >= 0) return;
  static const char msg[] = "rostra-tool: internal error: waited for a key\n";
  write_error(msg, sizeof msg - 1);
  terminate(3);
}

void delay(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void busy() {}
void bell() {}

void video_mode(int *mode, int *cols) {
  *mode = 3;
  *cols = 80;
}

void cursor_shape(int, int) {}

// Ticks since local midnight, 18.2 a second.
long bios_ticks() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  long seconds = tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
  return seconds * 182 / 10;
}

void tick_plan_changed() {}  // the tool runs no tick

void write_plain(const char *s, std::size_t n) { std::fwrite(s, 1, n, stdout); }
void write_error(const char *s, std::size_t n) { std::fwrite(s, 1, n, stderr); }

[[noreturn]] void terminate(int code) {
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace pc::backend
