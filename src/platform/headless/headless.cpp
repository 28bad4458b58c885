// The headless backend: a machine without a terminal for in-process tests. Keys come from
// a queue the test fills, time is virtual, and the test fires the timer tick itself.
#include "platform/headless/headless.h"

#include <atomic>
#include <string>
#include <thread>

#include "platform/machine/backend_ops.h"
#include "platform/files/dfile.h"
#include "platform/machine/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/video.h"

namespace {

// What the test machine is between two resets.
struct machine_state {
  int mode = 3, cols = 80;                  // the video mode and width the program is told
  long now = 0;                             // virtual milliseconds, moved on by the waits
  int bells = 0;                            // bells rung
  int shape_start = 6, shape_end = 7;       // the cursor's scan lines
  std::string plain, error;                 // what went to standard output and error
  std::function<void(unsigned)> on_delay;   // told of each delay, with its length
  unsigned block_ms = 0;                    // a busy point's wait on a slow file, in ms
  std::function<void()> at_block;           // runs at each such wait
} hs;

// The timer count and the thread that may drive it, outside the reset.
struct tick_state {
  std::atomic<long> ticks{0};        // the BIOS tick count
  std::thread thread;                // start_ticker's thread
  std::atomic<bool> ticking{false};  // that thread goes on
} ht;

}  // namespace

namespace hl::ops {

void open() {}
void close() {}

void wait(int) {
  if (pc::kbd::empty()) throw hl::no_more_keys{};
}

void delay(unsigned ms) {
  if (hs.on_delay) hs.on_delay(ms);
  hs.now += ms;
}

// The data-file service calls this at every block: the slow disk's time passes here.
void busy() {
  if (hs.block_ms) {
    hs.now += hs.block_ms;
    hl::tick(ht.ticks.load(std::memory_order_relaxed) + (hs.block_ms * 182L + 9999) / 10000);
  }
  if (hs.at_block) hs.at_block();
}

void bell() { ++hs.bells; }

void video_mode(int *mode, int *cols) {
  *mode = hs.mode;
  *cols = hs.cols;
}

void cursor_shape(int start, int end) {
  hs.shape_start = start;
  hs.shape_end = end;
}

long bios_ticks() { return ht.ticks.load(std::memory_order_relaxed); }
void tick_plan_changed() {}  // the test fires the ticks itself
void write_plain(const char *s, std::size_t n) { hs.plain.append(s, n); }
void write_error(const char *s, std::size_t n) { hs.error.append(s, n); }
void terminate(int code) { throw hl::exited{code}; }

}  // namespace hl::ops

namespace hl {

const pc::backend_ops headless_backend = {
    .open = ops::open,
    .close = ops::close,
    .wait = ops::wait,
    .delay = ops::delay,
    .busy = ops::busy,
    .bell = ops::bell,
    .video_mode = ops::video_mode,
    .cursor_shape = ops::cursor_shape,
    .bios_ticks = ops::bios_ticks,
    .tick_plan_changed = ops::tick_plan_changed,
    .write_plain = ops::write_plain,
    .write_error = ops::write_error,
    .terminate = ops::terminate,
};

}  // namespace hl

namespace {
// Whatever links the headless machine runs on it from the start: every test, fuzz target
// and benchmark, before its first call into the platform.
[[maybe_unused]] const bool installed = (pc::install_backend(&hl::headless_backend), true);
}  // namespace

namespace hl {

void reset(int mode, int cols) {
  stop_ticker();
  hs = machine_state{};
  hs.mode = mode;
  hs.cols = cols;
  ht.ticks = 0;
  pc::kbd::reset();
  pc::dos_reset();
  pc::dfile_reset();
  pc::console_reset();
  pc::video_reset(mode);
}

void key(int keycode) { pc::kbd::push(keycode); }
void keys(std::initializer_list<int> codes) {
  for (int c : codes) pc::kbd::push(c);
}
void type(const char *text) {
  while (*text) pc::kbd::push(static_cast<unsigned char>(*text++));
}
int keys_left() { return pc::kbd::count(); }

void set_ticks(long count) { ht.ticks.store(count, std::memory_order_relaxed); }
void tick(long count) {
  set_ticks(count);
  pc::run_tick();
}

void start_ticker() {
  ht.ticking = true;
  ht.thread = std::thread([] {
    while (ht.ticking) {
      ht.ticks.fetch_add(1, std::memory_order_relaxed);
      pc::run_tick();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
}

void stop_ticker() {
  ht.ticking = false;
  if (ht.thread.joinable()) ht.thread.join();
}

long now_ms() { return hs.now; }
void on_delay(std::function<void(unsigned)> f) { hs.on_delay = std::move(f); }
void slow_files(unsigned ms, std::function<void()> at_block) {
  hs.block_ms = ms;
  hs.at_block = std::move(at_block);
}
int bells() { return hs.bells; }
int cursor_start() { return hs.shape_start; }
int cursor_end() { return hs.shape_end; }
std::string plain_output() { return hs.plain; }
std::string error_output() { return hs.error; }

int ch(int x, int y) { return pc::cell_at(x, y) & 0xFF; }
int attr(int x, int y) { return pc::cell_at(x, y) >> 8; }
std::string text(int x, int y, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>(ch(x + i, y));
  return s;
}

}  // namespace hl
