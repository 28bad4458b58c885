// The direct output for ANSI colour terminals.
#include "platform/term/ansi.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pc::ansi {

namespace {
// Row vy of video memory is what the terminal shows on row sy.
bool same_row(const screen &s, const vcell *v, int vy, int sy, int cols) {
  for (int x = 0; x < cols; ++x)
    if (s.shown[sy * COLS + x] != v[vy * COLS + x]) return false;
  return true;
}

// Rows top..bottom moved by one line: dir 1 up (the top line leaves), -1 down.
struct block {
  int top, bottom, dir;
};

// The forms the terminal has that move a block: a scroll region with SU or SD, or with a
// line feed at its bottom or RI at its top, or a line deleted at one end and one inserted
// at the other (the rows beyond come back as they were).
std::vector<std::string> scroll_forms(const screen &s, const block &b) {
  const std::string region = "\x1b[" + std::to_string(b.top + 1) + ';' + std::to_string(b.bottom + 1) + 'r';
  auto row = [](int y) { return cursor_move(-1, -1, 0, y); };
  const bool up = b.dir == 1;
  std::vector<std::string> forms;
  if (s.can_scroll) forms.push_back(region + (up ? "\x1b[S" : "\x1b[T") + "\x1b[r");
  if (s.can_index) forms.push_back(region + row(up ? b.bottom : b.top) + (up ? "\n" : "\x1bM") + "\x1b[r");
  if (s.can_insert_line) forms.push_back(row(up ? b.top : b.bottom) + "\x1b[M" + row(up ? b.bottom : b.top) + "\x1b[L");
  return forms;
}

// Sends the move and makes what the terminal shows follow it; the line that comes in is
// unknown. Setting a region homes the cursor; a line is inserted with the cursor at the
// start of the line that comes in, and it stays there.
void move_block(screen &s, const block &b, const std::string &seq) {
  const int in = b.dir == 1 ? b.bottom : b.top;
  s.out += seq;
  s.x = 0;
  s.y = seq.back() == 'r' ? 0 : in;
  const std::size_t moved = sizeof s.shown[0] * COLS * static_cast<std::size_t>(b.bottom - b.top);
  if (b.dir == 1) std::memmove(&s.shown[b.top * COLS], &s.shown[(b.top + 1) * COLS], moved);
  else std::memmove(&s.shown[(b.top + 1) * COLS], &s.shown[b.top * COLS], moved);
  std::fill(&s.shown[in * COLS], &s.shown[(in + 1) * COLS], UNKNOWN);
}

// What bringing rows y0..y1 up to date would send after the block's move (none when seq
// is empty), on a copy of the terminal's state.
std::size_t cost_after(screen s, const block &b, const std::string &seq, const vcell *v, int y0, int y1, int cols,
                       const wchar_t *glyph) {
  s.out.clear();
  if (!seq.empty()) move_block(s, b, seq);
  for (int y = y0; y <= y1; ++y) {
    std::uint16_t row[COLS];
    for (int x = 0; x < cols; ++x) row[x] = v[y * COLS + x];
    draw_row(s, row, y, cols, glyph);
  }
  return s.out.size();
}

// Of a block that moved (the line that comes in at its end included) the terminal moves
// what is cheapest by the bytes it all costs, the rows drawn after it included: the block
// or the block with the changed line beyond it (the list's bar, when it moves along), in
// each form the terminal has, or nothing.
void move_cheapest(screen &s, const vcell *v, int rows, int cols, const wchar_t *glyph, block b) {
  block wider = b;
  if (b.dir == 1 && b.bottom + 1 < rows && !same_row(s, v, b.bottom + 1, b.bottom + 1, cols)) ++wider.bottom;
  if (b.dir == -1 && b.top > 0 && !same_row(s, v, b.top - 1, b.top - 1, cols)) --wider.top;
  std::size_t best = cost_after(s, b, "", v, wider.top, wider.bottom, cols, glyph);
  block chosen = b;
  std::string seq;
  for (const block &c : {b, wider})
    for (const std::string &form : scroll_forms(s, c)) {
      const std::size_t cost = cost_after(s, c, form, v, wider.top, wider.bottom, cols, glyph);
      if (cost < best) best = cost, chosen = c, seq = form;
    }
  if (!seq.empty()) move_block(s, chosen, seq);
}

// Rows that moved up or down by one line as a block of at least three (the list window
// scrolling) are moved by the terminal where that is cheaper. The line that comes in is
// drawn afterwards like any other change.
void scroll_moved_rows(screen &s, const vcell *v, int rows, int cols, const wchar_t *glyph) {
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
      const block b{dir == 1 ? y : y - 1, dir == 1 ? y + len : y + len - 1, dir};
      move_cheapest(s, v, rows, cols, glyph, b);
      y = b.bottom + 1;
    }
  }
}
}  // namespace

void forget(screen &s) {
  std::fill(std::begin(s.shown), std::end(s.shown), UNKNOWN);
  s.x = s.y = s.attr = -1;
}

// The SGR sequence that turns colours from into to (from -1: unknown); empty when equal.
std::string sgr(bool bright, int from, int to) {
  if (to == from) return {};
  const int fg = to & 0x0F, bg = (to >> 4) & 7;
  const bool bold = !bright && (fg & 8), blink = to & 0x80;
  const int f = cga_to_ansi(fg & 7) + (bright && (fg & 8) ? 60 : 0);
  const bool reset = from < 0 || (!bright && (from & 0x08) && !bold) || ((from & 0x80) && !blink);
  std::string out = "\x1b[";
  bool any = false;
  auto part = [&](int v) {
    if (any) out += ';';
    out += std::to_string(v);
    any = true;
  };
  if (reset) part(0);
  if (bold && (reset || !(from & 0x08))) part(1);
  if (blink && (reset || !(from & 0x80))) part(5);
  const int of = from < 0 ? -1 : from & 0x0F, ob = from < 0 ? -1 : (from >> 4) & 7;
  if (reset || (bright ? of != fg : (of & 7) != (fg & 7))) part(30 + f);
  if (reset || ob != bg) part(40 + cga_to_ansi(bg));
  out += 'm';
  return out;
}

// From an unknown state the set is named too: the terminal may be in either.
std::string attr_change(const screen &s, int from, int to) {
  std::string out = sgr(s.bright, from < 0 ? -1 : from & 0xFF, to & 0xFF);
  if (s.utf8) return out;
  const bool now = to & SHIFTED;
  if (from < 0 || bool(from & SHIFTED) != now) out += now ? s.smacs : s.rmacs;
  return out;
}

void set_attr(screen &s, int a) {
  s.out += attr_change(s, s.attr, a);
  s.attr = a;
}

namespace {
enum class move { none, cup, cha, cuf, cub, bs, down };

// The shortest way from (fx, fy) to (x, y), and its length in bytes.
std::pair<move, int> shortest(int fx, int fy, int x, int y) {
  if (x == fx && y == fy) return {move::none, 0};
  std::pair<move, int> best{move::cup, 3 + digits(y + 1) + (x ? 1 + digits(x + 1) : 0)};
  auto consider = [&](move m, int len) {
    if (len < best.second) best = {m, len};
  };
  if (y == fy && fx >= 0) {
    consider(move::cha, 3 + digits(x + 1));
    const int d = x - fx;
    if (d > 0) consider(move::cuf, d == 1 ? 3 : 3 + digits(d));
    else if (d == -1) consider(move::bs, 1);
    else consider(move::cub, 3 + digits(-d));
  }
  // One row down: a line feed, then the column by number, right whether or not the
  // terminal's output adds a carriage return, and from the last column with the wrap
  // pending too (its column unknown). The scroll region is the whole screen and y is below
  // the cursor, so the line feed never scrolls.
  if (y == fy + 1 && fy >= 0) consider(move::down, 4 + digits(x + 1));
  return best;
}
}  // namespace

int cursor_move_len(int fx, int fy, int x, int y) { return shortest(fx, fy, x, y).second; }

std::string cursor_move(int fx, int fy, int x, int y) {
  const std::string col = std::to_string(x + 1);
  switch (shortest(fx, fy, x, y).first) {
    case move::none: return {};
    case move::cup: return "\x1b[" + std::to_string(y + 1) + (x ? ";" + col : "") + "H";
    case move::cha: return "\x1b[" + col + "G";
    case move::cuf: return x - fx == 1 ? "\x1b[C" : "\x1b[" + std::to_string(x - fx) + "C";
    case move::cub: return "\x1b[" + std::to_string(fx - x) + "D";
    case move::bs: return "\b";
    case move::down: return "\n\x1b[" + col + "G";
  }
  return {};
}

void move_to(screen &s, int x, int y) {
  s.out += cursor_move(s.x, s.y, x, y);
  s.x = x, s.y = y;
}

bool draw(screen &s, const vcell *v, int rows, int cols, const wchar_t *glyph) {
  const std::size_t start = s.out.size();
  if (s.can_scroll || s.can_index || s.can_insert_line) scroll_moved_rows(s, v, rows, cols, glyph);
  for (int y = 0; y < rows; ++y) {
    std::uint16_t row[COLS];  // one reading of the row: the tick may change cells meanwhile
    for (int x = 0; x < cols; ++x) row[x] = v[y * COLS + x];
    draw_row(s, row, y, cols, glyph);
  }
  return s.out.size() != start;
}

}  // namespace pc::ansi
