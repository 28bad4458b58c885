// The headless machine for in-process tests: keys from a queue, video memory to read,
// video mode and width to set, ticks fired by the test, virtual time for delay.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>

namespace hl {

// A fresh machine: blank video memory, no keys, the given video mode and width, virtual
// time 0, default interrupt vectors, no faults, the console not yet open.
void reset(int mode = 3, int cols = 80);

void key(int keycode);                    // program key codes: 315 is F1, 328 Up, ...
void keys(std::initializer_list<int> codes);
void type(const char *text);              // each byte as a key
int keys_left();                          // bytes still queued

// The program asked for a key and none is left: thrown out of the wait.
struct no_more_keys {};
// The program ended through exit or abort.
struct exited { int code; };

void set_ticks(long count);   // what INT 1Ah reports from now on
void tick(long count);        // set_ticks, then run vector 1Ch once on this thread

// A thread that runs vector 1Ch every tenth of a millisecond, as a real tick would, until stopped.
void start_ticker();
void stop_ticker();

long now_ms();                // virtual time, advanced by delay
// A slow disk: every block of a data file read or written takes ms of virtual time, in
// which the timer ticks on; at each block, while the program is at work, at_block runs.
void slow_files(unsigned ms, std::function<void()> at_block = nullptr);
// Called at the start of every delay with its length, e.g. to clear a fault.
void on_delay(std::function<void(unsigned ms)> f);

int bells();
int cursor_start();           // last shape set through INT 10h function 01h
int cursor_end();
std::string plain_output();   // what was written before the console was opened
std::string error_output();   // what was written to standard error

// Reading the active video area, 1-based.
int ch(int x, int y);
int attr(int x, int y);
std::string text(int x, int y, int len);

}  // namespace hl
