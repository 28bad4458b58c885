// The headless backend: a machine without a terminal for in-process tests. Keys come from
// a queue the test fills, time is virtual, and the test fires the timer tick itself.
#include "platform/headless/headless.h"

#include <atomic>
#include <string>
#include <thread>

#include "platform/machine/backend_ops.h"
#include "platform/files/dfile.h"
#include "platform/files/dfile_sys.h"
#include "platform/machine/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/video.h"

namespace {
int mode_ = 3, cols_ = 80;
std::atomic<long> ticks_{0};
long now_ = 0;
int bells_ = 0, shape_start_ = 6, shape_end_ = 7;
std::string plain_, error_;
std::function<void(unsigned)> on_delay_;
unsigned block_ms_ = 0;
std::function<void()> at_block_;
std::thread ticker_;
std::atomic<bool> ticking_{false};
}  // namespace

namespace hl::ops {

void open() {}
void close() {}

void wait(int) {
  if (pc::kbd::empty()) throw hl::no_more_keys{};
}

void delay(unsigned ms) {
  if (on_delay_) on_delay_(ms);
  now_ += ms;
}

// The data-file service calls this at every block: the slow disk's time passes here.
void busy() {
  if (block_ms_) {
    now_ += block_ms_;
    hl::tick(ticks_.load(std::memory_order_relaxed) + (block_ms_ * 182L + 9999) / 10000);
  }
  if (at_block_) at_block_();
}

void bell() { ++bells_; }

void video_mode(int *mode, int *cols) {
  *mode = mode_;
  *cols = cols_;
}

void cursor_shape(int start, int end) {
  shape_start_ = start;
  shape_end_ = end;
}

long bios_ticks() { return ticks_.load(std::memory_order_relaxed); }
void tick_plan_changed() {}  // the test fires the ticks itself
void write_plain(const char *s, std::size_t n) { plain_.append(s, n); }
void write_error(const char *s, std::size_t n) { error_.append(s, n); }
void terminate(int code) { throw hl::exited{code}; }

}  // namespace hl::ops

namespace hl {

const pc::backend_ops headless_backend = {
    ops::open,       ops::close,             ops::wait,        ops::delay,
    ops::busy,       ops::bell,              ops::video_mode,  ops::cursor_shape,
    ops::bios_ticks, ops::tick_plan_changed, ops::write_plain, ops::write_error,
    ops::terminate,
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
  mode_ = mode;
  cols_ = cols;
  ticks_ = 0;
  now_ = 0;
  bells_ = 0;
  shape_start_ = 6, shape_end_ = 7;
  plain_.clear();
  error_.clear();
  on_delay_ = nullptr;
  block_ms_ = 0;
  at_block_ = nullptr;
  pc::kbd::clear();
  pc::kbd::on_read = nullptr;
  pc::reset_vectors();
  pc::harderr(nullptr);
  pc::io_fault = nullptr;
  pc::dfio::sys::reset();
  pc::frelease();
  pc::console_reset();
  for (auto &c : pc::video_b800) c = 0x0720;
  for (auto &c : pc::video_b000) c = 0x0720;
  pc::select_video(mode);
  pc::video_take_changed();
}

void key(int keycode) { pc::kbd::push(keycode); }
void keys(std::initializer_list<int> codes) {
  for (int c : codes) pc::kbd::push(c);
}
void type(const char *text) {
  while (*text) pc::kbd::push(static_cast<unsigned char>(*text++));
}
int keys_left() { return pc::kbd::count(); }

void set_ticks(long count) { ticks_.store(count, std::memory_order_relaxed); }
void tick(long count) {
  set_ticks(count);
  pc::run_tick();
}

void start_ticker() {
  ticking_ = true;
  ticker_ = std::thread([] {
    while (ticking_) {
      ticks_.fetch_add(1, std::memory_order_relaxed);
      pc::run_tick();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
}

void stop_ticker() {
  ticking_ = false;
  if (ticker_.joinable()) ticker_.join();
}

long now_ms() { return now_; }
void on_delay(std::function<void(unsigned)> f) { on_delay_ = std::move(f); }
void slow_files(unsigned ms, std::function<void()> at_block) {
  block_ms_ = ms;
  at_block_ = std::move(at_block);
}
int bells() { return bells_; }
int cursor_start() { return shape_start_; }
int cursor_end() { return shape_end_; }
std::string plain_output() { return plain_; }
std::string error_output() { return error_; }

int ch(int x, int y) { return pc::cell_at(x, y) & 0xFF; }
int attr(int x, int y) { return pc::cell_at(x, y) >> 8; }
std::string text(int x, int y, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>(ch(x + i, y));
  return s;
}

}  // namespace hl
