// The direct output for ANSI colour terminals: the changed cells of video memory as our own
// escape sequences, with the terminal's cursor and colours remembered so that nothing is
// sent twice, each row by its cheapest mix of writes, cursor steps, repeats and erases, and
// a block of rows moved by one line sent as a scroll. Builds the bytes; the terminal
// backend writes them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/video.h"

namespace pc::ansi {

constexpr std::uint32_t UNKNOWN = 0x10000;  // a shown cell that matches no video cell
// On a terminal that is not UTF-8, a glyph is one byte of its character set; with ACS, a
// byte of its line-drawing set (sent between smacs and rmacs). In an attribute, SHIFTED
// says the terminal is in that set.
constexpr wchar_t ACS = 0x10000;
constexpr int SHIFTED = 0x100;

// CGA colour numbers to ANSI ones: blue and red, cyan and brown change places.
inline int cga_to_ansi(int c) { return (c & 1) << 2 | (c & 2) | (c & 4) >> 2; }

// The decimal digits of v (v >= 0): what a number in a sequence costs.
constexpr int digits(int v) { return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 3 + digits(v / 1000); }

// What the terminal shows and where it stands.
struct screen {
  std::uint32_t shown[CELLS];  // video cells as the terminal shows them
  int x = -1, y = -1;          // its cursor, 0-based; -1: unknown
  int attr = -1;               // the attribute it writes with; -1: unknown
  bool bright = false;         // foreground 8-15 as colours 90-97, not as bold
  bool can_scroll = false;     // scroll regions with SU and SD
  bool can_index = false;      // scroll regions with a line feed at the bottom and RI at the top
  bool can_insert_line = false;  // lines deleted (DL) and inserted (IL) at the cursor
  bool can_erase = false;      // ECH erases in the background colour set (bce)
  bool can_repeat = false;     // REP repeats the character just written
  bool repeat_any = false;     // ... whatever it is; otherwise only an ASCII one
  int width = COLS;            // its columns: after the last one the wrap is pending
  bool utf8 = true;            // glyphs as UTF-8; otherwise as single bytes (see ACS)
  std::string smacs, rmacs;    // into and out of the line-drawing set
  std::string out;             // the bytes to send
};

void forget(screen &s);                 // nothing that is shown is known any more
void set_attr(screen &s, int a);        // only the parts of the colours (and the set) that differ
void move_to(screen &s, int x, int y);  // by the shortest sequence
// Adds the cells of v (rows x cols) that the terminal does not show yet, each character as
// glyph gives it. True when anything was added.
bool draw(screen &s, const vcell *v, int rows, int cols, const wchar_t *glyph);

// The parts of the above, as strings: the colour change from one attribute to another
// (from -1: unknown), the cursor move from (fx, fy) to (x, y) (fx -1: unknown), and one
// row brought up to date from a reading of its cells (ansirow.cpp).
std::string sgr(bool bright, int from, int to);
std::string attr_change(const screen &s, int from, int to);  // sgr and the shift into or out of the set
std::string cursor_move(int fx, int fy, int x, int y);
int cursor_move_len(int fx, int fy, int x, int y);  // cursor_move(...).size(), without building it
void draw_row(screen &s, const std::uint16_t *row, int y, int cols, const wchar_t *glyph);

}  // namespace pc::ansi
