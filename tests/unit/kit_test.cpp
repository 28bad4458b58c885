// The screen kit: colours, boxes, key codes, the adapter check and cursor shapes.
#include <gtest/gtest.h>

#include "platform/machine/keys.h"
#include "machine.h"
#include "q_clock.h"
#include "q_funct.h"

namespace {

using namespace pc::key;

void open_screen() {
  hl::reset();
  pc::console_open();
}

// Only the background is cut to three bits, so 15 becomes 7 and 1 on 15 gives 0x71, while 8
// becomes 0 and 7 on 8 gives 0x07. The foreground keeps its fourth bit: 8 on 7 is 0x78.
TEST(Kit, ColourSettersKeepThreeBitsOfBackground) {
  open_screen();
  const struct { int f, b, attr; } cases[] = {{1, 15, 0x71}, {7, 8, 0x07}, {6, 0, 0x06}, {8, 7, 0x78}, {14, 14, 0x6E}};
  for (auto c : cases) {
    qscolor(c.f, c.b);
    EXPECT_EQ(pc::getattr(), c.attr) << c.f << " on " << c.b;
  }
  qscolor(1, 7);
  // Each single setter must leave the other half of the attribute alone: 0x71 becomes 0x7E with
  // the new foreground, then 0x2E with the new background.
  qfcolor(14);
  EXPECT_EQ(pc::getattr(), 0x7E);
  qbcolor(2);
  EXPECT_EQ(pc::getattr(), 0x2E);
}

TEST(Kit, DoubleBoxOverTheMainScreenLeavesItsColourSet) {
  open_screen();
  // A mark in the middle of the coming box shows whether drawing the frame also fills its inside.
  pc::gotoxy(40, 12);
  pc::putch('x');
  qboxtwo(1, 1, 80, 24, 6, 0);
  const struct { int x, y, ch; } frame[] = {{1, 1, 201}, {80, 1, 187}, {1, 24, 200}, {80, 24, 188},
                                            {1, 12, 186}, {80, 12, 186}, {40, 1, 205}, {40, 24, 205}};
  for (auto f : frame) {
    EXPECT_EQ(hl::ch(f.x, f.y), f.ch) << f.x << "," << f.y;
    EXPECT_EQ(hl::attr(f.x, f.y), 0x06);
  }
  EXPECT_EQ(hl::ch(40, 12), 'x');  // inside untouched
  EXPECT_EQ(hl::ch(1, 25), ' ');
  EXPECT_EQ(pc::getattr(), 0x06);
}

TEST(Kit, PromptBoxUsesDoubleSidesAndSingleEdges) {
  open_screen();
  // The corners are (2,2) and (10,5), and colour 2 on 5 gives attribute 0x52.
  qbox2_1(2, 2, 10, 5, 2, 5);
  EXPECT_EQ(hl::ch(2, 2), 214);
  EXPECT_EQ(hl::ch(10, 2), 183);
  EXPECT_EQ(hl::ch(2, 5), 211);
  EXPECT_EQ(hl::ch(10, 5), 189);
  EXPECT_EQ(hl::ch(2, 3), 186);
  EXPECT_EQ(hl::ch(5, 2), 196);
  EXPECT_EQ(hl::attr(5, 2), 0x52);
}

TEST(Kit, KeyCodes) {
  open_screen();
  const int codes[] = {F1, 13, 27, 3, 8, 9, 'a', 255, HOME, UP, PGUP, LEFT, RIGHT, END, DOWN, PGDN, INS, DEL, F10};
  for (int c : codes) hl::key(c);
  for (int c : codes) EXPECT_EQ(qgetkey(), c);
}

TEST(Kit, AdapterCheck) {
  const struct { int mode, cols; unsigned seg; } ok[] = {{3, 80, 0xB800}, {2, 80, 0xB800}, {7, 80, 0xB000}};
  for (auto c : ok) {
    hl::reset(c.mode, c.cols);
    monocga();
    // Mode 7 has its text memory at segment B000h and the colour text modes at B800h, so the
    // pointer also records which adapter was found.
    EXPECT_EQ(screen, pc::MK_FP(c.seg, 0)) << c.mode;
  }
  const struct { int mode, cols; } bad[] = {{3, 40}, {1, 40}, {4, 80}, {7, 40}};
  for (auto c : bad) {
    hl::reset(c.mode, c.cols);
    // No exit gives -1, so a check that simply returns on a bad mode fails the comparison with 3.
    int code = -1;
    try {
      monocga();
    } catch (const hl::exited &e) {
      code = e.code;
    }
    EXPECT_EQ(code, 3) << c.mode << "/" << c.cols;
    EXPECT_EQ(hl::error_output(), "Abnormal program termination\r\n");
  }
}

TEST(Kit, AbnormalEndLeavesTheTickVectorAlone) {
  temp_dir d;
  // Mode 4 is refused by the adapter check, so the program ends with code 3 and vector 1Ch must
  // not be left pointing at its clock routine.
  hl::reset(4, 80);
  auto r = run_program({d.file("x.dbf")});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(pc::getvect(0x1C), qclk::clock);
}

TEST(Kit, CursorShapesFollowTheAdapter) {
  // A start line of 32 hides the cursor. The end line still tells the adapters apart, 7 for colour
  // and 13 for monochrome.
  const struct { int mode; void (*fn)(); int start, end; } cases[] = {
      {3, cursor_on, 6, 7}, {3, cursor_ins, 3, 7}, {3, cursor_off, 32, 7},
      {7, cursor_on, 12, 13}, {7, cursor_ins, 9, 13}, {7, cursor_off, 32, 13}};
  for (auto c : cases) {
    hl::reset(c.mode);
    monocga();
    c.fn();
    EXPECT_EQ(hl::cursor_start(), c.start);
    EXPECT_EQ(hl::cursor_end(), c.end);
  }
  hl::reset();
  screen = nullptr;  // before the adapter check: the monochrome numbers hide it anywhere
  cursor_off();
  EXPECT_EQ(hl::cursor_start(), 32);
  EXPECT_EQ(hl::cursor_end(), 13);
}
}  // namespace
