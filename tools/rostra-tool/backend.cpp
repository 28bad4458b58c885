// The tool's backend: what the platform without a screen (DOS services, the data file
// service) needs of one. Nothing is shown, no key ever comes, errors go to standard error.
// The screen's part of the interface (display, video mode, cursor, ticks) is not linked.
#include <cstdio>
#include <cstdlib>

#include "backend.h"

namespace pc::backend {

void close() {}

// No key will ever come: a wait with a time limit returns at once; a wait for a key
// would never end, so it is a fault of the tool.
void wait(int timeout_ms) {
  if (timeout_ms >= 0) return;
  static const char msg[] = "rostra-tool: internal error: waited for a key\n";
  write_error(msg, sizeof msg - 1);
  terminate(3);
}

void busy() {}

void tick_plan_changed() {}  // the tool runs no tick

void write_error(const char *s, std::size_t n) { std::fwrite(s, 1, n, stderr); }

[[noreturn]] void terminate(int code) {
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace pc::backend
