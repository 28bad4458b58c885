// Colour setters, cursor shapes, the four box styles and key reading.
#include "q_funct.h"

#include "rostra.h"

using namespace pc;

void qscolor(int f, int b) {
  textcolor(f);
  textbackground(b);
}
void qfcolor(int f) { textcolor(f); }
void qbcolor(int b) { textbackground(b); }

// The cursor's scan lines follow the adapter in use (8 on colour, 14 on monochrome).
static void cursor_shape(int colour_start, int mono_start) {
  bool colour = screen == MK_FP(0xB800, 0);
  regs.h.ah = 0x01;
  regs.h.ch = static_cast<std::uint8_t>(colour ? colour_start : mono_start);
  regs.h.cl = static_cast<std::uint8_t>(colour ? 7 : 13);
  int86(0x10, &regs, &regs);
}

void cursor_on() { cursor_shape(6, 12); }
void cursor_ins() { cursor_shape(3, 9); }
void cursor_off() { cursor_shape(32, 32); }

namespace {
struct boxset { int tl, v, bl, h, br, tr; };

// One frame algorithm for every style; corners, sides and edges in a fixed order.
void qbox(const boxset &s, int x1, int y1, int x2, int y2, int f1, int b1) {
  qscolor(f1, b1);
  gotoxy(x1, y1), putch(s.tl);
  for (int y = y1 + 1; y <= y2 - 1; ++y) gotoxy(x1, y), putch(s.v);
  gotoxy(x1, y2), putch(s.bl);
  for (int x = x1 + 1; x <= x2 - 1; ++x) gotoxy(x, y2), putch(s.h);
  gotoxy(x2, y2), putch(s.br);
  for (int y = y2 - 1; y >= y1 + 1; --y) gotoxy(x2, y), putch(s.v);
  gotoxy(x2, y1), putch(s.tr);
  for (int x = x2 - 1; x >= x1 + 1; --x) gotoxy(x, y1), putch(s.h);
}
}  // namespace

void qboxone(int x1, int y1, int x2, int y2, int f1, int b1) { qbox({218, 179, 192, 196, 217, 191}, x1, y1, x2, y2, f1, b1); }
void qboxtwo(int x1, int y1, int x2, int y2, int f1, int b1) { qbox({201, 186, 200, 205, 188, 187}, x1, y1, x2, y2, f1, b1); }
void qbox1_2(int x1, int y1, int x2, int y2, int f1, int b1) { qbox({213, 179, 212, 205, 190, 184}, x1, y1, x2, y2, f1, b1); }
void qbox2_1(int x1, int y1, int x2, int y2, int f1, int b1) { qbox({214, 186, 211, 196, 189, 183}, x1, y1, x2, y2, f1, b1); }

// A key code: the character, or 256 + the scan code of an extended key.
int qgetkey() {
  int c = bdos(0x07, 0, 0);
  if (c != 0) return c;
  return 256 + bdos(0x07, 0, 0);
}
