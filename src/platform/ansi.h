// The direct output for ANSI colour terminals: the changed cells of video memory as our own
// escape sequences, with the terminal's cursor and colours remembered so that nothing is
// sent twice, and a block of rows moved by one line sent as a scroll. Builds the bytes;
// the terminal backend writes them.
#pragma once
#include <cstdint>
#include <string>

#include "video.h"

namespace pc::ansi {

constexpr std::uint32_t UNKNOWN = 0x10000;  // a shown cell that matches no video cell

// CGA colour numbers to ANSI ones: blue and red, cyan and brown change places.
inline int cga_to_ansi(int c) { return (c & 1) << 2 | (c & 2) | (c & 4) >> 2; }

// What the terminal shows and where it stands.
struct screen {
  std::uint32_t shown[CELLS];  // video cells as the terminal shows them
  int x = -1, y = -1;          // its cursor, 0-based; -1: unknown
  int attr = -1;               // the attribute it writes with; -1: unknown
  bool bright = false;         // foreground 8-15 as colours 90-97, not as bold
  bool can_scroll = false;     // scroll regions with SU and SD
  int width = COLS;            // its columns: after the last one the wrap is pending
  std::string out;             // the bytes to send
};

void forget(screen &s);                 // nothing that is shown is known any more
void set_attr(screen &s, int a);        // only the parts of the colours that differ
void move_to(screen &s, int x, int y);  // by the shortest sequence
// Adds the cells of v (rows x cols) that the terminal does not show yet, each character as
// glyph gives it. True when anything was added.
bool draw(screen &s, const vcell *v, int rows, int cols, const wchar_t *glyph);

}  // namespace pc::ansi
