// What the files of the terminal backend share, and nothing else uses: the backend's state
// while the terminal is open, which term.cpp builds afresh in open(); showing video memory
// (termout.cpp), the tick thread (ticker.cpp), and the signals with stop and continue
// (termsig.cpp).
#pragma once
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/term/ansi.h"
#include "platform/machine/backend_ops.h"
#include "platform/term/keydecode.h"
#include "platform/term/lockcheck.h"
#include "platform/term/termcaps.h"
#include "platform/machine/video.h"

struct screen;  // ncurses' SCREEN

namespace pc::term {

// One owner of the terminal output at a time: the main thread in its waits, or the tick
// thread for what a tick wrote and while the main thread is busy. Every byte sent to the
// terminal is sent with it held, and the state that says what the terminal shows is
// written only with it held (GUARDED_BY: the compiler checks).
extern pc::checked_mutex out_lock;

// ---- the state: one value, built by open() ----
// Outside it stay what the tick thread and the signal handlers share with the main thread
// (out_lock, the wake-up channel, the tick thread's own atomics) and what outlives an
// open (the signal dispositions saved, a terminal that could not be opened).

struct state {
  // Opening, input and the waits (term.cpp); main thread.
  bool open_sw = false;
  ::screen *scr = nullptr;
  termios saved_tio{};
  bool have_tio = false;
  int tty_in = -1;          // our own non-blocking descriptor of the terminal
  bool own_tty_in = false;
  bool wide_enough = true;  // at least 80 x 25 when the display was opened
  pc::keydecoder decoder;
  std::chrono::steady_clock::time_point esc_deadline, next_input_look;
  bool ending = false;      // a hang-up or termination is acted on: no signal is any more
  bool first_wait = true;   // the first wait after open asks the tick to run at once

  // Showing video memory (termout.cpp). What the terminal is and can do is set while the
  // terminal is opened, before the tick thread starts, and only read from then on; what
  // it shows is under out_lock.
  // What its terminfo entry says it can do, read once when it is opened (termcaps.cpp).
  // caps.direct is the direct path: cells go out as our own escape sequences (ansi.cpp),
  // not through ncurses; caps.bright, foreground 8-15 as colours, not bold.
  termcaps caps;
  int mode = 3;                // 3 with colours, 7 without
  // Each character code as the direct output sends it (see ansi::ACS), and as ncurses is
  // given it (with A_ALTCHARSET for the line-drawing set).
  bool utf8 = true;  // the locale's character set is UTF-8
  wchar_t glyph[256] = {};
  wchar_t cell_wc[256] = {};
  bool cell_acs[256] = {};
  int shape_start = 6, shape_end = 7;   // the last cursor shape call; main thread

  bool ours GUARDED_BY(out_lock) = false;  // the terminal is in our modes (full screen, raw)
  // Colour pair of (foreground, background); 0: not yet allocated.
  short pairs[16][8] GUARDED_BY(out_lock) = {};
  int next_pair GUARDED_BY(out_lock) = 1;
  pc::ansi::screen ans GUARDED_BY(out_lock);
  // The cells as ncurses' path has shown them.
  std::uint32_t shown[pc::CELLS] GUARDED_BY(out_lock) = {};
  bool ss_sent GUARDED_BY(out_lock) = false;  // a cursor style was set: Se puts the terminal's back
  // The cursor as the terminal was last given it; -1: not known.
  int shown_vis GUARDED_BY(out_lock) = -1, shown_block GUARDED_BY(out_lock) = -1;
  int shown_x GUARDED_BY(out_lock) = -1, shown_y GUARDED_BY(out_lock) = -1;

  // ncurses' modes, and what the output uses of caps (term.cpp).
  void setup_screen() REQUIRES(out_lock);
};

extern state st;

// ---- showing video memory: termout.cpp ----

short pair_for(int fg, int bg) REQUIRES(out_lock);
void build_glyphs() REQUIRES(out_lock);
// The terminal's content is unknown: the next flush sends all.
void forget_shown() REQUIRES(out_lock);
void flush() EXCLUDES(out_lock);  // main thread: changed cells and the wanted cursor
// Tick thread: changed cells, the cursor left as the terminal shows it. Never waits:
// false when the main thread has the output.
bool flush_tick() EXCLUDES(out_lock);
// Main thread: the size taken afresh and everything drawn again.
void repaint_all() EXCLUDES(out_lock);
void repaint_locked() REQUIRES(out_lock);  // the same, lock held
// At the end: the last screen, or a clear where it is not blank.
void final_flush() EXCLUDES(out_lock);
void write_all(int fd, const char *s, std::size_t n);

// ---- the tick thread: ticker.cpp ----

void start_ticker();
void stop_ticker();
void first_tick();   // the first wait after start asks for a tick at once
void mark_waiting();  // main thread: in a wait, where it shows video memory itself
void mark_busy();     // main thread: at work; after a while the tick thread shows it

// ---- signals: termsig.cpp ----

extern std::atomic<int> wake_fd;  // the tick thread and the signal handlers wake the wait
void wake();
void install_signals();  // ours, before ncurses can install its own
void reassert_signals();  // ours again, whatever a library did meanwhile
void restore_signals();
void handle_signals();   // main thread: acts on the flags the handlers set
void stop_self();        // stops the process as SIGTSTP would; returns when continued

// ---- opening and closing: term.cpp ----

void give_back() EXCLUDES(out_lock);   // the terminal as it was before open; ncurses' screen kept
void take_again() EXCLUDES(out_lock);  // our modes again and everything repainted
[[noreturn]] void fatal_signal(int sig);

}  // namespace pc::term

// The terminal backend's operations (term.cpp, termout.cpp, ticker.cpp), each as the
// slot of the same name in backend_ops describes it.
namespace pc::term::ops {
void open();
void close();
void wait(int timeout_ms);
void delay(unsigned ms);
void busy();
void bell();
void video_mode(int *mode, int *cols);
void cursor_shape(int start, int end);
long bios_ticks();
void tick_plan_changed();
void write_plain(const char *s, std::size_t n);
void write_error(const char *s, std::size_t n);
[[noreturn]] void terminate(int code);
}  // namespace pc::term::ops

