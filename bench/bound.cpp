// The lower bound of a key's bytes: the screens before and after through libvterm, the
// cells compared through the direct output's own row walk.
#include "bound.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/machine/cp437.h"
#include "platform/machine/video.h"
#include "platform/term/ansi.h"

namespace bench {

namespace {

using grid = std::vector<std::uint16_t>;  // video cells: code page 437 character, CGA attribute

int cga(const VTermColor &c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return fg ? 7 : 0;
  const int i = VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 0;
  return pc::ansi::cga_to_ansi(i & 7) | (i & 8);
}

grid read(VTermScreen *screen) {
  grid g(pc::CELLS);
  for (int y = 0; y < pc::ROWS; ++y)
    for (int x = 0; x < pc::COLS; ++x) {
      VTermScreenCell c{};
      vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
      const int ch = c.chars[0] ? pc::unicode_to_cp437(c.chars[0]) : ' ';
      const int fg = cga(c.fg, true) | (c.attrs.bold ? 8 : 0), bg = cga(c.bg, false) & 7;
      const int attr = bg << 4 | fg | (c.attrs.blink ? 0x80 : 0);
      g[static_cast<std::size_t>(y * pc::COLS + x)] = static_cast<std::uint16_t>((ch < 0 ? '?' : ch) | attr << 8);
    }
  return g;
}

const wchar_t *glyphs() {
  static wchar_t g[256];
  for (int c = 0; c < 256; ++c) g[c] = static_cast<wchar_t>(pc::cp437_to_unicode(static_cast<unsigned char>(c)));
  return g;
}

// Rows [top, bottom] of the terminal moved by a line (dir 1 up), the line coming in blank.
struct move {
  int top = 0, bottom = -1, dir = 0;
};

long rows_cost(const grid &shown, const grid &want, const move &m) {
  static pc::ansi::screen s;  // large: one for all
  s.bright = s.can_scroll = s.can_erase = s.can_repeat = s.repeat_any = true;
  long bytes = 0;
  if (m.dir) {
    bytes = static_cast<long>(("\x1b[" + std::to_string(m.top + 1) + ";" + std::to_string(m.bottom + 1) + "r\x1b[S\x1b[r").size());
  }
  for (int y = 0; y < pc::ROWS; ++y) {
    const bool moved = m.dir && y >= m.top && y <= m.bottom;
    const bool blank = moved && y == (m.dir == 1 ? m.bottom : m.top);  // the line that comes in
    const int from = moved && !blank ? y + m.dir : y;  // the old screen's row shown on row y
    int first = -1;
    for (int x = 0; x < pc::COLS; ++x) {
      const std::uint16_t was = blank ? 0x0720 : shown[static_cast<std::size_t>(from * pc::COLS + x)];
      s.shown[y * pc::COLS + x] = blank ? pc::ansi::UNKNOWN : was;
      if (first < 0 && (blank || was != want[static_cast<std::size_t>(y * pc::COLS + x)])) first = x;
    }
    if (first < 0) continue;
    s.out.clear();
    s.x = first, s.y = y, s.attr = want[static_cast<std::size_t>(y * pc::COLS + first)] >> 8;
    pc::ansi::draw_row(s, &want[static_cast<std::size_t>(y * pc::COLS)], y, pc::COLS, glyphs());
    bytes += static_cast<long>(s.out.size());
  }
  return bytes;
}

bool same(const grid &a, int ya, const grid &b, int yb) {
  return std::equal(&a[static_cast<std::size_t>(ya * pc::COLS)], &a[static_cast<std::size_t>((ya + 1) * pc::COLS)],
                    &b[static_cast<std::size_t>(yb * pc::COLS)]);
}

// Every block of three rows or more that shows what the old screen had a line below or
// above, with the line that comes in, and with the changed line beyond it too.
std::vector<move> moves(const grid &a, const grid &b) {
  std::vector<move> all;
  for (int dir : {1, -1})
    for (int y = 0; y < pc::ROWS;) {
      int len = 0;
      while (y + len < pc::ROWS && y + len + dir >= 0 && y + len + dir < pc::ROWS && !same(b, y + len, a, y + len) &&
             same(b, y + len, a, y + len + dir))
        ++len;
      if (len >= 3) {
        move m{dir == 1 ? y : y - 1, dir == 1 ? y + len : y + len - 1, dir};
        all.push_back(m);
        if (dir == 1 && m.bottom + 1 < pc::ROWS) all.push_back({m.top, m.bottom + 1, dir});
        if (dir == -1 && m.top > 0) all.push_back({m.top - 1, m.bottom, dir});
      }
      y += len + 1;
    }
  return all;
}

}  // namespace

long lower_bound(const std::string &before, const std::string &key) {
  VTerm *vt = vterm_new(pc::ROWS, pc::COLS);
  vterm_set_utf8(vt, 1);
  VTermScreen *screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, before.data(), before.size());
  const grid a = read(screen);
  vterm_input_write(vt, key.data(), key.size());
  const grid b = read(screen);
  vterm_free(vt);
  long best = rows_cost(a, b, move{});
  for (const move &m : moves(a, b)) best = std::min(best, rows_cost(a, b, m));
  return best;
}

}  // namespace bench
