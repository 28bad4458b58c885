// The text console: one active window, one cursor and one current attribute over the
// active video memory. Cursor and writes are relative to the window; the rectangle
// operations take absolute screen coordinates. Main thread only.
#pragma once

namespace pc {

// What gettextinfo reports: the active window (absolute), the current attribute and the
// cursor (relative to the window).
struct text_info {
  unsigned char winleft, wintop, winright, winbottom;
  unsigned char attribute;
  unsigned char curx, cury;
};

void gettextinfo(text_info *r);
void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
void clrscr();
void textcolor(int c);       // bits 0-3 foreground, bit 7 blink
void textbackground(int c);  // bits 0-2 only
int putch(int c);            // 7, 8, 10 and 13 act as bell, backspace, line feed, return
int cputs(const char *s);
int cprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int gettext(int left, int top, int right, int bottom, void *dest);
int puttext(int left, int top, int right, int bottom, const void *src);
int movetext(int left, int top, int right, int bottom, int destleft, int desttop);
void delay(unsigned ms);

// Writes one character as a cell, never as a control: for stored record bytes.
void putcell(int c);
// The current attribute byte.
int getattr();
// Starts the full-screen display. Until then console output goes to standard output as
// plain bytes at the terminal's cursor (the start-up errors are written that way).
void console_open();
bool console_is_open();

}  // namespace pc
