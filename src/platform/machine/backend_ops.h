// The backend under the machine: one value of operations that each program installs at
// start-up, in the manner of a table of callbacks. The terminal's (term.cpp and its
// neighbours: a real terminal through ncurses) is installed by the two programs, the
// headless machine's (headless.cpp) by the in-process tests and the fuzz targets, the
// tool's (tools/rostra-tool/no_screen.cpp) by rostra-tool. Below it, what the shared
// platform code gives every backend.
#pragma once
#include <cstddef>

namespace pc {

struct backend_ops {
  void (*open)();   // full-screen display on; starts the timer tick
  void (*close)();  // the terminal given back exactly as it was; safe to call more than once
  // Shows video memory, then waits up to timeout_ms (-1: until a key comes) for input,
  // which goes into the key queue. Ticks, resizes and signals are handled inside.
  void (*wait)(int timeout_ms);
  void (*delay)(unsigned ms);  // waits, keeping the display and the key queue up to date
  // Long work (a load, a save, a print job) calls this now and then: signals are acted on
  // and typed keys taken into the queue; the display is kept up meanwhile. Cheap.
  void (*busy)();
  void (*bell)();
  void (*video_mode)(int *mode, int *cols);  // INT 10h function 0Fh
  void (*cursor_shape)(int start, int end);  // INT 10h function 01h
  long (*bios_ticks)();                      // INT 1Ah function 00h; any thread
  void (*tick_plan_changed)();  // vector 1Ch or its plan was set: the timer tick plans anew
  void (*write_plain)(const char *s, std::size_t n);  // console output before open()
  void (*write_error)(const char *s, std::size_t n);  // standard error
  void (*terminate)(int code);  // close(), then end the program: never returns
};

// A backend without a screen (the tool's) leaves empty the slots that only the screen's
// part of the platform (video memory, the console, the BIOS's video and clock services)
// calls, and that part is not linked with it: open, delay, bell, video_mode,
// cursor_shape, bios_ticks and write_plain. Every other slot is filled by every backend.

// The backend in use: installed before the program's first call into the platform. A
// debug build stops at the installation, naming the slot, when a backend leaves empty a
// slot that every backend fills, or fills some of the screen's slots but not all.
extern const backend_ops *backend;
void install_backend(const backend_ops *ops);

}  // namespace pc

// The terminal's backend, which the two programs install (term.cpp).
namespace pc::term {
extern const backend_ops terminal_backend;
}

namespace pc {
// Absolute position of the console's cursor, for the display.
void console_cursor(int *x, int *y);
}

namespace pc {
// Runs the program's critical-error handler for a failing disk (ax bit 15 clear) or
// device (bit 15 set) operation. 1: the handler asks for a retry.
int raise_critical(int errval, int ax);
// The backend tells the video memory which area its video mode shows.
void select_video(int mode);
// The console back to its start: whole-screen window, cursor home, attribute 07h, not open.
void console_reset();
// Runs the routine at vector 1Ch once: the backends call it on every timer tick, or at
// the ticks that next_tick names.
void run_tick();
// After the routine at vector 1Ch ran at count, the next count at which it must run:
// count + 1, the next one at which it would write something new (settickplan), or -1
// while the BIOS's own routine is there, which does nothing. 1,573,040 is the next
// midnight's count 0.
long next_tick(long count);
// Runs the program's hang-up routine, if it set one (the backends, on a hang-up signal).
void run_hangup();
// Back to the vectors and hooks a machine starts with (headless machines between tests).
void reset_vectors();
// DOS as a machine starts: reset_vectors, and no critical-error handler.
void dos_reset();
// The video memory as a machine starts: both areas blank (07h spaces), mode's area
// active, no change pending.
void video_reset(int mode);
}
