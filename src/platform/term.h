// What the files of the terminal backend share, and nothing else uses: the display state
// that term.cpp sets up when it opens the terminal, showing video memory (termout.cpp),
// the tick thread (ticker.cpp), and the signals with stop and continue (termsig.cpp).
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>

#include "ansi.h"

namespace pc::term {

// ---- showing video memory: termout.cpp ----

// One owner of the terminal output at a time: the main thread, or the tick thread while
// the main thread is busy. Every byte sent to the terminal is sent with it held.
extern std::mutex out_lock;
extern bool ours;  // the terminal is in our modes (full screen, raw); under out_lock
extern int mode;   // 3 with colours, 7 without
extern bool bright_colours;  // 16 colours: foreground 8-15 as colours, not bold
extern short pairs[16][8];   // colour pair of (foreground, background); 0: not yet allocated
extern int next_pair;
// The direct path: cells go out as our own escape sequences (ansi.cpp), not through ncurses.
extern bool direct;
extern pc::ansi::screen ans;
extern const char *cap_ss, *cap_se;  // cursor style strings, or null
extern bool ss_sent;                 // a cursor style was set: Se puts the terminal's back

short pair_for(int fg, int bg);
void build_glyphs();
void forget_shown();  // lock held: the terminal's content is unknown, the next flush sends all
void flush();         // main thread: changed cells and the wanted cursor
void flush_busy();    // tick thread: changed cells, the cursor left as shown; never waits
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
extern bool ending;  // a hang-up or termination is acted on: no signal is any more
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
