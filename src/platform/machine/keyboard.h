// The key queue between the backends and DOS function 07h: the character stream in
// DOS's form, extended keys as 0 followed by the scan code. Main thread only.
#pragma once

namespace pc::kbd {

void push(int keycode);  // key code of the program: below 256 one byte, else 0 and code - 256
bool empty();
int pop();               // next byte of the stream; the queue must not be empty
int count();             // bytes waiting
bool take_esc();         // removes a waiting Esc key, if there is one, and says so
void clear();

// Test hook: called before each byte is taken from the queue (the tests fire ticks there).
extern void (*on_read)();

void reset();  // the queue empty and no test hook, as a machine starts

}  // namespace pc::kbd
