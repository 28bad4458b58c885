// The terminal given back when the program dies of a fault (a bad memory access, an
// arithmetic fault, an abort): only what is safe inside a signal handler.
#pragma once
#include <termios.h>

#include <cstddef>

namespace pc::crash {

// From now on a fatal fault first writes restore (the terminal's own strings that leave the
// full-screen modes) and puts back the terminal settings saved, then dies as it would have.
void arm(const termios *saved, const char *restore, std::size_t n);
void disarm();

}  // namespace pc::crash
