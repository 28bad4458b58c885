// The tool's backend: what the platform without a screen (DOS services, the data file
// service) needs of one. Nothing is shown, no key ever comes, errors go to standard error.
// The display's slots stay empty (backend_ops.h names them): that part is not linked.
#include <cstdio>
#include <cstdlib>

#include "platform/machine/backend_ops.h"

namespace no_screen_ops {

void close() {}

void write_error(const char *s, std::size_t n) { std::fwrite(s, 1, n, stderr); }

[[noreturn]] void terminate(int code) {
  std::fflush(stdout);
  std::exit(code);
}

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

}  // namespace no_screen_ops

namespace {
using namespace no_screen_ops;
// The display's slots stay empty: that part of the platform is not linked.
const pc::backend_ops no_screen = {
    .open = nullptr,
    .close = close,
    .wait = wait,
    .delay = nullptr,
    .busy = busy,
    .bell = nullptr,
    .video_mode = nullptr,
    .cursor_shape = nullptr,
    .bios_ticks = nullptr,
    .tick_plan_changed = tick_plan_changed,
    .write_plain = nullptr,
    .write_error = write_error,
    .terminate = terminate,
};
// Whatever links the tool's parts runs on this backend from the start: the tool itself and
// the tests that call its commands in-process.
[[maybe_unused]] const bool installed = (pc::install_backend(&no_screen), true);
}  // namespace
