// The direct output for ANSI colour terminals.
#include "ansi.h"

#include <algorithm>
#include <cstring>

namespace pc::ansi {

namespace {
void put_num(screen &s, int v) { s.out += std::to_string(v); }

void put_utf8(screen &s, char32_t u) {
  if (u < 0x80) {
    s.out += static_cast<char>(u);
  } else if (u < 0x800) {
    s.out += static_cast<char>(0xC0 | u >> 6);
    s.out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s.out += static_cast<char>(0xE0 | u >> 12);
    s.out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s.out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Row vy of video memory is what the terminal shows on row sy.
bool same_row(const screen &s, const vcell *v, int vy, int sy, int cols) {
  for (int x = 0; x < cols; ++x)
    if (s.shown[sy * COLS + x] != v[vy * COLS + x]) return false;
  return true;
}

// Rows that moved up or down by one line as a block of at least three (the list window
// scrolling) are moved by the terminal: a scroll region and one scroll. The line that
// comes in is drawn afterwards like any other change.
void scroll_moved_rows(screen &s, const vcell *v, int rows, int cols) {
  for (int dir : {1, -1}) {
    for (int y = 0; y < rows;) {
      int len = 0;  // rows y.. that show what the terminal has one row below (dir 1) or above
      while (y + len < rows && y + len + dir >= 0 && y + len + dir < rows &&
             !same_row(s, v, y + len, y + len, cols) && same_row(s, v, y + len, y + len + dir, cols))
        ++len;
      if (len < 3) {
        y += len + 1;
        continue;
      }
      int top = dir == 1 ? y : y - 1, bottom = dir == 1 ? y + len : y + len - 1;
      // The line beyond the one that comes in changes anyway: it moves with the block.
      if (dir == 1 && bottom + 1 < rows && !same_row(s, v, bottom + 1, bottom + 1, cols)) ++bottom;
      if (dir == -1 && top > 0 && !same_row(s, v, top - 1, top - 1, cols)) --top;
      s.out += "\x1b[";
      put_num(s, top + 1);
      s.out += ';';
      put_num(s, bottom + 1);
      s.out += dir == 1 ? "r\x1b[S\x1b[r" : "r\x1b[T\x1b[r";
      s.x = s.y = 0;  // setting the region homes the cursor
      const std::size_t moved = sizeof s.shown[0] * COLS * static_cast<std::size_t>(bottom - top);
      if (dir == 1) {
        std::memmove(&s.shown[top * COLS], &s.shown[(top + 1) * COLS], moved);
        std::fill(&s.shown[bottom * COLS], &s.shown[(bottom + 1) * COLS], UNKNOWN);
      } else {
        std::memmove(&s.shown[(top + 1) * COLS], &s.shown[top * COLS], moved);
        std::fill(&s.shown[top * COLS], &s.shown[(top + 1) * COLS], UNKNOWN);
      }
      y = bottom + 1;
    }
  }
}
}  // namespace

void forget(screen &s) {
  std::fill(std::begin(s.shown), std::end(s.shown), UNKNOWN);
  s.x = s.y = s.attr = -1;
}

void set_attr(screen &s, int a) {
  if (a == s.attr) return;
  const int fg = a & 0x0F, bg = (a >> 4) & 7;
  const bool bold = !s.bright && (fg & 8), blink = a & 0x80;
  const int f = cga_to_ansi(fg & 7) + (s.bright && (fg & 8) ? 60 : 0);
  const int old = s.attr;
  const bool reset = old < 0 || (!s.bright && (old & 0x08) && !bold) || ((old & 0x80) && !blink);
  s.out += "\x1b[";
  bool any = false;
  auto part = [&](int v) {
    if (any) s.out += ';';
    put_num(s, v);
    any = true;
  };
  if (reset) part(0);
  if (bold && (reset || !(old & 0x08))) part(1);
  if (blink && (reset || !(old & 0x80))) part(5);
  const int of = old < 0 ? -1 : old & 0x0F, ob = old < 0 ? -1 : (old >> 4) & 7;
  if (reset || (s.bright ? of != fg : (of & 7) != (fg & 7))) part(30 + f);
  if (reset || ob != bg) part(40 + cga_to_ansi(bg));
  s.out += 'm';
  s.attr = a;
}

void move_to(screen &s, int x, int y) {
  if (x == s.x && y == s.y) return;
  std::string best = "\x1b[" + std::to_string(y + 1) + (x ? ";" + std::to_string(x + 1) : "") + "H";
  if (y == s.y && s.x >= 0) {
    const std::string cha = "\x1b[" + std::to_string(x + 1) + "G";
    const int d = x - s.x;
    const std::string rel = d > 0 ? (d == 1 ? "\x1b[C" : "\x1b[" + std::to_string(d) + "C")
                                  : (d == -1 ? "\b" : "\x1b[" + std::to_string(-d) + "D");
    if (cha.size() < best.size()) best = cha;
    if (rel.size() < best.size()) best = rel;
  }
  s.out += best;
  s.x = x, s.y = y;
}

// A gap of a few unchanged cells in the colour already set is written over rather than
// jumped, when that is shorter.
bool draw(screen &s, const vcell *v, int rows, int cols, const wchar_t *glyph) {
  const std::size_t start = s.out.size();
  if (s.can_scroll) scroll_moved_rows(s, v, rows, cols);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const int i = y * COLS + x;
      const std::uint16_t c = v[i];
      if (s.shown[i] == c) continue;
      if (y == s.y && s.x >= 0 && x > s.x && x - s.x <= 3) {
        bool cheap = true;
        for (int k = s.x; k < x && cheap; ++k)
          cheap = (v[y * COLS + k] >> 8) == s.attr && glyph[v[y * COLS + k] & 0xFF] < 0x80;
        for (int k = s.x; cheap && k < x; ++k) s.out += static_cast<char>(glyph[v[y * COLS + k] & 0xFF]);
        if (cheap) s.x = x;
      }
      move_to(s, x, y);
      set_attr(s, c >> 8);
      put_utf8(s, static_cast<char32_t>(glyph[c & 0xFF]));
      s.shown[i] = c;
      s.x = x + 1 < s.width ? x + 1 : -1;  // at the last column the wrap is pending
    }
  return s.out.size() != start;
}

}  // namespace pc::ansi
