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
#include <mutex>

#include "ansi.h"
#include "keydecode.h"
#include "video.h"

struct screen;  // ncurses' SCREEN

namespace pc::term {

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

  // Showing video memory (termout.cpp); under out_lock.
  bool ours = false;           // the terminal is in our modes (full screen, raw)
  int mode = 3;                // 3 with colours, 7 without
  bool bright_colours = false;  // 16 colours: foreground 8-15 as colours, not bold
  short pairs[16][8] = {};     // colour pair of (foreground, background); 0: not yet allocated
  int next_pair = 1;
  // The direct path: cells go out as our own escape sequences (ansi.cpp), not through ncurses.
  bool direct = false;
  pc::ansi::screen ans;
  // Each character code as the direct output sends it (see ansi::ACS), and as ncurses is
  // given it (with A_ALTCHARSET for the line-drawing set).
  bool utf8 = true;  // the locale's character set is UTF-8
  wchar_t glyph[256] = {};
  wchar_t cell_wc[256] = {};
  bool cell_acs[256] = {};
  std::uint32_t shown[pc::CELLS] = {};  // the cells as ncurses' path has shown them
  const char *cap_ss = nullptr, *cap_se = nullptr;  // cursor style strings, or null
  bool ss_sent = false;                 // a cursor style was set: Se puts the terminal's back
  int shape_start = 6, shape_end = 7;   // the last cursor shape call; main thread
  // The cursor as the terminal was last given it; -1: not known.
  int shown_vis = -1, shown_block = -1, shown_x = -1, shown_y = -1;

  void setup_screen();  // ncurses' modes, and what the terminal can do (term.cpp)
};

extern state st;

// ---- showing video memory: termout.cpp ----

// One owner of the terminal output at a time: the main thread in its waits, or the tick
// thread for what a tick wrote and while the main thread is busy. Every byte sent to the
// terminal is sent with it held.
extern std::mutex out_lock;

short pair_for(int fg, int bg);
void build_glyphs();
void forget_shown();  // lock held: the terminal's content is unknown, the next flush sends all
void flush();         // main thread: changed cells and the wanted cursor
// Tick thread: changed cells, the cursor left as the terminal shows it. Never waits:
// false when the main thread has the output.
bool flush_tick();
void repaint_all();   // main thread: the size taken afresh and everything drawn again
void repaint_locked();  // the same, lock held
void final_flush();   // at the end: the last screen, or a clear where it is not blank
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

void give_back();   // the terminal as it was before open; ncurses' screen kept
void take_again();  // our modes again and everything repainted
[[noreturn]] void fatal_signal(int sig);

}  // namespace pc::term
