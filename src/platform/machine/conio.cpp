// The console library over the active video memory: window, cursor, attribute, character
// output and rectangle copies. Knows nothing of the terminal.
#include "platform/machine/conio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/machine/backend_ops.h"
#include "platform/machine/video.h"

namespace pc {

namespace {
// Turns character output into cells of video memory, keeping one window, cursor and attribute as
// shared state. Strings and formatted text go through putch, which hands bytes to the backend
// until console_open has run, and after that acts on control codes or stores a cell and moves the
// cursor, wrapping and scrolling inside the window. The rectangle copies use absolute coordinates
// and leave window, cursor and attribute alone.
int win_l = 1, win_t = 1, win_r = COLS, win_b = ROWS;  // absolute
int cur_x = 1, cur_y = 1;                              // absolute
int attr = 0x07;
bool open_sw = false;

// The character is the low byte and the attribute the high one: 'A' (41h) in 07h is stored as
// 0741h.
void put_cell(int x, int y, int c, int a) {
  cell_at(x, y) = static_cast<std::uint16_t>((c & 0xFF) | (a & 0xFF) << 8);
}

// Moves the window's rows up by one and blanks the bottom row.
void scroll_up() {
  // Goes from the top down because each row is read from the one below before that row is
  // overwritten; a one-row window skips this and is just blanked.
  for (int y = win_t; y < win_b; ++y)
    for (int x = win_l; x <= win_r; ++x) cell_at(x, y) = static_cast<std::uint16_t>(cell_at(x, y + 1));
  for (int x = win_l; x <= win_r; ++x) put_cell(x, win_b, ' ', attr);
}

void line_feed() {
  if (++cur_y > win_b) {
    cur_y = win_b;
    scroll_up();
  }
}

// Filling the bottom right cell scrolls the window at once, not at the next character.
void advance() {
  if (++cur_x > win_r) {
    cur_x = win_l;
    line_feed();
  }
}

bool valid_rect(int l, int t, int r, int b) {
  return l >= 1 && t >= 1 && r <= COLS && b <= ROWS && l <= r && t <= b;
}
}  // namespace

void console_open() {
  if (open_sw) return;
  backend->open();
  open_sw = true;
}

bool console_is_open() { return open_sw; }

// Resets only this state: the cells stay as they are and the backend is not called.
void console_reset() {
  win_l = 1, win_t = 1, win_r = COLS, win_b = ROWS;
  cur_x = 1, cur_y = 1;
  attr = 0x07;
  open_sw = false;
}

void console_cursor(int *x, int *y) {
  *x = cur_x;
  *y = cur_y;
}

void gettextinfo(text_info *r) {
  r->winleft = static_cast<unsigned char>(win_l);
  r->wintop = static_cast<unsigned char>(win_t);
  r->winright = static_cast<unsigned char>(win_r);
  r->winbottom = static_cast<unsigned char>(win_b);
  r->attribute = static_cast<unsigned char>(attr);
  r->curx = static_cast<unsigned char>(wherex());
  r->cury = static_cast<unsigned char>(wherey());
}

void window(int left, int top, int right, int bottom) {
  if (!valid_rect(left, top, right, bottom)) return;
  win_l = left, win_t = top, win_r = right, win_b = bottom;
  cur_x = left, cur_y = top;
}

void gotoxy(int x, int y) {
  // A position outside the window is ignored, not clamped: with columns 10 to 20, x = 11 gives
  // column 20 and x = 12 leaves the cursor where it was.
  if (x < 1 || y < 1 || win_l + x - 1 > win_r || win_t + y - 1 > win_b) return;
  cur_x = win_l + x - 1;
  cur_y = win_t + y - 1;
}

int wherex() { return cur_x - win_l + 1; }
int wherey() { return cur_y - win_t + 1; }

void clrscr() {
  for (int y = win_t; y <= win_b; ++y)
    for (int x = win_l; x <= win_r; ++x) put_cell(x, y, ' ', attr);
  cur_x = win_l, cur_y = win_t;
}

// Bits 4-6, the background, survive: 17h with c = 8Eh becomes 9Eh.
void textcolor(int c) { attr = (attr & 0x70) | (c & 0x0F) | (c & 0x80); }
void textbackground(int c) { attr = (attr & 0x8F) | (c & 0x07) << 4; }
int getattr() { return attr; }

void putcell(int c) {
  put_cell(cur_x, cur_y, c, attr);
  advance();
}

int putch(int c) {
  c &= 0xFF;
  if (!open_sw) {
    char b = static_cast<char>(c);
    backend->write_plain(&b, 1);
    return c;
  }
  switch (c) {
    case 7: backend->bell(); break;
    // Moves back without erasing, and stops at the window's left edge.
    case 8: if (cur_x > win_l) --cur_x; break;
    case 10: line_feed(); break;
    case 13: cur_x = win_l; break;
    default: putcell(c);
  }
  return c;
}

int cputs(const char *s) {
  int c = 0;
  while (*s) c = putch(static_cast<unsigned char>(*s++));
  return c;
}

int cprintf(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 511 characters is cut, yet n is the full length, so the result can exceed what was
  // written.
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  cputs(buf);
  return n;
}

// Needs two bytes per cell at dest, character then attribute, row by row; a bad rectangle returns
// 0 with dest untouched.
int gettext(int left, int top, int right, int bottom, void *dest) {
  if (!valid_rect(left, top, right, bottom)) return 0;
  auto *d = static_cast<unsigned char *>(dest);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      std::uint16_t v = cell_at(x, y);
      *d++ = static_cast<unsigned char>(v & 0xFF);
      *d++ = static_cast<unsigned char>(v >> 8);
    }
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void *src) {
  if (!valid_rect(left, top, right, bottom)) return 0;
  const auto *s = static_cast<const unsigned char *>(src);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x, s += 2) put_cell(x, y, s[0], s[1]);
  return 1;
}

int movetext(int left, int top, int right, int bottom, int destleft, int desttop) {
  int w = right - left, h = bottom - top;
  if (!valid_rect(left, top, right, bottom) || !valid_rect(destleft, desttop, destleft + w, desttop + h)) return 0;
  // The whole source is copied out first, so overlapping rectangles move intact.
  unsigned char buf[CELLS * 2];
  gettext(left, top, right, bottom, buf);
  puttext(destleft, desttop, destleft + w, desttop + h, buf);
  return 1;
}

void delay(unsigned ms) { backend->delay(ms); }

}  // namespace pc
