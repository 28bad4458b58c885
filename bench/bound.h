// The lower bound of the bytes a key makes the program send: what the changed cells need at
// the least, beside the bytes it did send.
#pragma once
#include <string>

namespace bench {

// The screens a terminal (xterm-256color, 80 x 25, read through libvterm) shows after the
// bytes before, and after before + key; the fewest bytes that turn the first into the
// second by a VT's sequences as the direct output knows them (writes, cursor steps, REP of
// any character, ECH, colours by their differing parts, a block of rows moved by a line
// in a scroll region), each row by its cheapest mix, with the cursor and the colours where
// each row's first change wants them for nothing. The cursor's own changes are not counted.
long lower_bound(const std::string &before, const std::string &key);

}  // namespace bench
