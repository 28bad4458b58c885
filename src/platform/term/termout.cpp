// Showing video memory on the terminal: the cells that differ from what the terminal shows,
// through the direct output on ANSI terminals and through ncurses elsewhere, and the cursor.
// One owner at a time (out_lock): the main thread in its waits, the tick thread for what
// a tick wrote and while the main thread is busy. Opening the terminal is term.cpp's.
// Our headers come first: curses.h defines function-like macros (clear, timeout, ...).
#include "platform/machine/backend_ops.h"
#include "platform/machine/cp437.h"
#include "platform/term/term.h"
#include "platform/machine/video.h"
#include "platform/files/writeall.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <string>

namespace pc::term {

pc::checked_mutex out_lock;

namespace {

using pc::ansi::cga_to_ansi;
using pc::ansi::UNKNOWN;

cchar_t make_cell(std::uint16_t v) REQUIRES(out_lock) {
  const int ch = v & 0xFF, a = v >> 8;
  const int fg = a & 0x0F, bg = (a >> 4) & 7;
  attr_t at = (a & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  wchar_t wc[2] = {st.cell_wc[ch], 0};
  if (st.cell_acs[ch]) at |= A_ALTCHARSET;
  if (st.mode == 7) {  // as a monochrome adapter shows it
    if (fg & 8) at |= A_BOLD;
    if (bg) at |= A_REVERSE;
    else if ((fg & 7) == 0) { wc[0] = L' '; at = A_NORMAL; }
    else if ((fg & 7) == 1) at |= A_UNDERLINE;
  } else {
    if (!st.caps.bright && (fg & 8)) at |= A_BOLD;
    pair = pair_for(st.caps.bright ? fg : fg & 7, bg);
  }
  cchar_t cc{};
  setcchar(&cc, wc, at, pair, nullptr);
  return cc;
}

// The cursor to show: where, whether it shows, and its shape.
struct cursor_want {
  int x = 1, y = 1;
  bool vis = false, block = false;
};

// What the console asks for; main thread only.
cursor_want wanted_cursor() {
  cursor_want c;
  pc::console_cursor(&c.x, &c.y);
  c.vis = !(st.shape_start & 0x20) && c.x <= ::COLS && c.y <= ::LINES;
  c.block = st.shape_start < st.shape_end - 1;
  return c;
}

// What the terminal shows now: the tick thread leaves the cursor alone.
cursor_want shown_cursor() REQUIRES(out_lock) {
  cursor_want c;
  c.vis = st.shown_vis == 1;
  c.block = st.shown_block == 1;
  c.x = st.shown_x;
  c.y = st.shown_y;
  return c;
}

bool cursor_as_shown(const cursor_want &c) REQUIRES(out_lock) {
  return c.vis == (st.shown_vis == 1) && (!c.vis || (c.block == (st.shown_block == 1) && c.x == st.shown_x && c.y == st.shown_y));
}

// The cells that differ from what the terminal shows, into ncurses' screen; true when any.
bool draw_curses() REQUIRES(out_lock) {
  const pc::vcell *v = pc::active_video();
  const int rows = std::min(::LINES, pc::ROWS), cols = std::min(::COLS, pc::COLS);
  bool changed = false;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const int i = y * pc::COLS + x;
      const std::uint16_t cell = v[i];
      if (st.shown[i] == cell) continue;
      st.shown[i] = cell;
      const cchar_t cc = make_cell(cell);
      mvwadd_wchnstr(stdscr, y, x, &cc, 1);
      changed = true;
    }
  return changed;
}

// The same as our own escape sequences, into the direct output's buffer.
bool draw_direct() REQUIRES(out_lock) {
  const pc::vcell *v = pc::active_video();
  const int rows = std::min(::LINES, pc::ROWS), cols = std::min(::COLS, pc::COLS);
  st.ans.out.clear();
  st.ans.width = ::COLS;
  return pc::ansi::draw(st.ans, v, rows, cols, st.glyph);
}

// The cursor, for both paths, once the cells are drawn and before they go out: hidden at
// once when it leaves view (on the direct path, ahead of the cells in the same write),
// then its style and its place after the cells.
void place_cursor(const cursor_want &c) REQUIRES(out_lock) {
  if (!c.vis && st.shown_vis != 0) {  // hidden before anything is drawn
    if (!st.caps.direct) curs_set(0);
    else st.ans.out.insert(0, st.caps.civis);
  }
  if (c.vis && !st.caps.ss.empty() && (st.shown_vis != 1 || st.shown_block != c.block)) {
    const char *style = tiparm(st.caps.ss.c_str(), c.block ? 1 : 3);  // blinking block / blinking underline
    if (st.caps.direct) st.ans.out += style;
    else putp(style);
    st.ss_sent = true;
  }
  if (st.caps.direct) {
    if (c.vis) pc::ansi::move_to(st.ans, c.x - 1, c.y - 1);
  } else {
    leaveok(stdscr, c.vis ? FALSE : TRUE);
    if (c.vis) wmove(stdscr, c.y - 1, c.x - 1);
  }
}

// A cursor that comes into view is made visible after the cells, in the "very visible"
// form for a block where the terminal cannot set its shape: 0 when it needs nothing, else
// the cursor visibility to ask for.
int visibility_wanted(const cursor_want &c) REQUIRES(out_lock) {
  if (!c.vis || (st.shown_vis == 1 && (!st.caps.ss.empty() || st.shown_block == c.block))) return 0;
  return st.caps.ss.empty() && c.block ? 2 : 1;
}

// The terminal's cursor is now the one asked for.
void cursor_shown(const cursor_want &c) REQUIRES(out_lock) {
  st.shown_vis = c.vis;
  st.shown_block = c.block;
  st.shown_x = c.x;
  st.shown_y = c.y;
}

// Sends the cells that differ from what the terminal shows, and the cursor c: through the
// direct output in one write, or through ncurses. Sends nothing when nothing changed.
void send(const cursor_want &c) REQUIRES(out_lock) {
  const bool changed = st.caps.direct ? draw_direct() : draw_curses();
  if (!changed && cursor_as_shown(c)) return;
  place_cursor(c);
  const int vis = visibility_wanted(c);
  if (st.caps.direct) {
    if (vis) st.ans.out += vis == 2 && !st.caps.cvvis.empty() ? st.caps.cvvis : st.caps.cnorm;
    write_all(STDOUT_FILENO, st.ans.out.data(), st.ans.out.size());
  } else {
    wnoutrefresh(stdscr);
    doupdate();
    if (vis && curs_set(vis) == ERR && vis == 2) curs_set(1);
  }
  cursor_shown(c);
}

bool video_blank() {
  const pc::vcell *v = pc::active_video();
  for (int i = 0; i < pc::CELLS; ++i) {
    const int ch = static_cast<std::uint16_t>(v[i]) & 0xFF;
    if (ch != ' ' && ch != 0) return false;
  }
  return true;
}

}  // namespace

void write_all(int fd, const char *s, std::size_t n) {
  (void)write_out(reinterpret_cast<const unsigned char *>(s), n, [fd](const unsigned char *p, std::size_t k) {
    ssize_t r;
    do r = ::write(fd, p, k);
    while (r < 0 && errno == EINTR);
    return long(r);
  });
}

// Pairs are made as attributes first appear. Pair 0 (the terminal's own colours) is
// never used, so black stays black.
short pair_for(int fg, int bg) {
  short &p = st.pairs[fg][bg];
  if (p) return p;
  if (st.next_pair < COLOR_PAIRS && st.next_pair <= 0x7FFF) {
    const int f = st.caps.bright ? cga_to_ansi(fg & 7) + (fg & 8) : cga_to_ansi(fg & 7);
    init_pair(static_cast<short>(st.next_pair), static_cast<short>(f),
              static_cast<short>(cga_to_ansi(bg)));
    return p = static_cast<short>(st.next_pair++);
  }
  for (auto &row : st.pairs)  // out of pairs (8-colour terminals): same background
    if (row[bg]) return row[bg];
  return 1;
}

namespace {

// The byte of the locale's (single-byte) character set for u, or -1 when it has none; the
// control range 80h-9Fh never counts.
int locale_byte(char32_t u) {
  char mb[MB_LEN_MAX];
  std::mbstate_t ps{};
  const std::size_t n = std::wcrtomb(mb, static_cast<wchar_t>(u), &ps);
  if (n != 1 || ::wcwidth(static_cast<wchar_t>(u)) != 1) return -1;
  const int b = static_cast<unsigned char>(mb[0]);
  return b >= 0xA0 || (b >= 0x20 && b < 0x7F && static_cast<char32_t>(b) == u) ? b : -1;
}

}  // namespace

// UTF-8 terminals show every character as itself. Others get the letters and signs that
// the locale's character set has, as its bytes; the lines, blocks and arrows through the
// terminal's line-drawing set (terminfo's acsc, smacs, rmacs), double lines as single
// ones; without that set the nearest ASCII; '?' for the rest.
void build_glyphs() REQUIRES(out_lock) {
  st.ans.utf8 = st.utf8;
  const termcaps &tc = st.caps;
  const bool have_acs = !tc.acsc.empty() && !tc.smacs.empty() && !tc.rmacs.empty();
  st.ans.smacs = have_acs ? tc.smacs : "";
  st.ans.rmacs = have_acs ? tc.rmacs : "";
  unsigned char acs_to[128] = {};  // the terminal's byte for each line-drawing character
  for (const char *p = have_acs ? tc.acsc.c_str() : ""; p[0] && p[1]; p += 2) acs_to[p[0] & 0x7F] = static_cast<unsigned char>(p[1]);
  for (int c = 0; c < 256; ++c) {
    const char32_t u = pc::cp437_to_unicode(static_cast<unsigned char>(c));
    st.cell_acs[c] = false;
    if (st.utf8) {
      st.glyph[c] = st.cell_wc[c] = ::wcwidth(static_cast<wchar_t>(u)) == 1 ? static_cast<wchar_t>(u) : L'?';
      continue;
    }
    const int b = locale_byte(u);
    const char k = pc::cp437_acs(static_cast<unsigned char>(c));
    if (b >= 0) {
      st.glyph[c] = static_cast<wchar_t>(b);
      st.cell_wc[c] = static_cast<wchar_t>(u);
    } else if (k && acs_to[static_cast<unsigned char>(k)] && (NCURSES_ACS(k) & A_ALTCHARSET)) {
      st.glyph[c] = pc::ansi::ACS | acs_to[static_cast<unsigned char>(k)];
      st.cell_wc[c] = static_cast<wchar_t>(k);
      st.cell_acs[c] = true;
    } else {
      const char a = pc::cp437_ascii(static_cast<unsigned char>(c));
      st.glyph[c] = st.cell_wc[c] = a ? a : L'?';
    }
  }
}

void forget_shown() {
  std::fill(std::begin(st.shown), std::end(st.shown), UNKNOWN);
  pc::ansi::forget(st.ans);
  st.shown_vis = st.shown_block = st.shown_x = st.shown_y = -1;
}

void flush() {
  pc::holding hold(out_lock);
  if (st.ours) send(wanted_cursor());
}

// The main thread may be at work, changing the cursor: only the cells go out, and the
// cursor goes back to where the terminal showed it. The main thread flushing itself
// meanwhile is as good.
bool flush_tick() {
  if (!out_lock.try_lock()) return false;
  if (st.ours) send(shown_cursor());
  out_lock.unlock();
  return true;
}

// After a resize, a continue or at the start: ncurses takes the terminal's size, and
// everything is drawn afresh from video memory.
void repaint_locked() {
  if (!st.ours) return;
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != ::LINES || ws.ws_col != ::COLS))
    resize_term(ws.ws_row, ws.ws_col);
  werase(stdscr);
  clearok(curscr, TRUE);
  forget_shown();
  if (st.caps.direct) {  // cleared in the colours of an empty cell, 07h
    static const char clear[] = "\x1b[0;37;40m\x1b[H\x1b[2J";
    write_all(STDOUT_FILENO, clear, sizeof clear - 1);
    st.ans.x = st.ans.y = 0;
    st.ans.attr = 0x07;
  }
  send(wanted_cursor());
}

void repaint_all() {
  pc::holding hold(out_lock);
  repaint_locked();
}

// The program's last screen goes out before the terminal is given back: after Esc its
// final clear, so that a terminal without an alternate screen is left blank. A screen the
// program did not clear (an abnormal end) is cleared here, in the terminal's colours.
void final_flush() {
  pc::holding hold(out_lock);
  if (!st.ours) return;
  if (video_blank()) return send(wanted_cursor());
  if (!st.caps.direct) {
    werase(stdscr);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    return;
  }
  static const char clear[] = "\x1b[0m\x1b[H\x1b[2J";
  write_all(STDOUT_FILENO, clear, sizeof clear - 1);
  st.ans.attr = -1;
}

}  // namespace pc::term

namespace pc::term::ops {

void cursor_shape(int start, int end) {
  term::st.shape_start = start;
  term::st.shape_end = end;
}

}  // namespace pc::term::ops
