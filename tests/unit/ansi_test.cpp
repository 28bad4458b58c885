// The direct terminal output: only what changed is sent, colours and moves by their
// shortest form, and a block of rows moved by one line as a scroll.
#include <gtest/gtest.h>

#include <string>

#include "ansi.h"
#include "video.h"

namespace {
wchar_t glyph[256];

struct fixture {
  pc::vcell v[pc::CELLS];
  pc::ansi::screen s;
  fixture() {
    for (int c = 0; c < 256; ++c) glyph[c] = c >= 32 && c < 127 ? static_cast<wchar_t>(c) : L'?';
    for (auto &c : v) c = 0x0720;
    s.bright = true;
    s.can_scroll = true;
    pc::ansi::forget(s);
  }
  // Draws and returns what was sent.
  std::string draw(int rows = pc::ROWS) {
    s.out.clear();
    pc::ansi::draw(s, v, rows, pc::COLS, glyph);
    return s.out;
  }
  void put(int x, int y, const std::string &text, int attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      v[(y - 1) * pc::COLS + x - 1 + static_cast<int>(i)] = static_cast<std::uint16_t>(text[i] | attr << 8);
  }
};

TEST(Ansi, UnchangedCellsSendNothing) {
  fixture f;
  f.put(3, 2, "Hello", 0x1E);
  EXPECT_FALSE(f.draw().empty());
  EXPECT_EQ(f.draw(), "");
  f.put(3, 2, "Help!", 0x1E);  // two cells change: only they go out (the blanks were drawn last)
  EXPECT_EQ(f.draw(), "\x1b[2;6H\x1b[93;44mp!");
  f.put(3, 2, "Hello", 0x1E);
  EXPECT_EQ(f.draw(), "\x1b[6Glo");  // on the same row; the colours it has are not sent again
}

TEST(Ansi, ColoursChangeByTheirDifferingParts) {
  fixture f;
  const struct { int from, to; const char *sent; } cases[] = {
      {0x07, 0x07, ""},          {0x07, 0x17, "\x1b[44m"},   {0x17, 0x1E, "\x1b[93m"},
      {0x1E, 0x9E, "\x1b[5m"},   {0x9E, 0x1E, "\x1b[0;93;44m"}, {0x71, 0x03, "\x1b[36;40m"}};
  for (auto c : cases) {
    f.s.attr = c.from;
    f.s.out.clear();
    pc::ansi::set_attr(f.s, c.to);
    EXPECT_EQ(f.s.out, c.sent) << std::hex << c.from << " -> " << c.to;
  }
  f.s.bright = false;  // eight colours: bright as bold, and leaving bold needs a reset
  f.s.attr = 0x0E;
  f.s.out.clear();
  pc::ansi::set_attr(f.s, 0x06);
  EXPECT_EQ(f.s.out, "\x1b[0;33;40m");
}

TEST(Ansi, MovesTakeTheShortestForm) {
  fixture f;
  const struct { int fx, fy, tx, ty; const char *sent; } cases[] = {
      {-1, -1, 0, 0, "\x1b[1H"}, {5, 3, 6, 3, "\x1b[C"}, {5, 3, 4, 3, "\b"},
      {5, 3, 40, 3, "\x1b[41G"}, {5, 3, 5, 9, "\x1b[10;6H"}, {7, 7, 7, 7, ""}};
  for (auto c : cases) {
    f.s.x = c.fx, f.s.y = c.fy;
    f.s.out.clear();
    pc::ansi::move_to(f.s, c.tx, c.ty);
    EXPECT_EQ(f.s.out, c.sent);
  }
}

TEST(Ansi, ARowBlockMovedByOneLineIsAScroll) {
  fixture f;
  for (int y = 7; y <= 20; ++y) f.put(2, y, "Line" + std::to_string(y), 0x03);
  f.draw();
  for (int y = 7; y <= 19; ++y) f.put(2, y, "Line" + std::to_string(y + 1), 0x03);
  f.put(2, 20, "Line21", 0x03);
  std::string sent = f.draw();
  EXPECT_EQ(sent.rfind("\x1b[7;20r\x1b[S\x1b[r", 0), 0u) << sent;
  EXPECT_NE(sent.find("21"), std::string::npos);
  EXPECT_EQ(sent.find("Line8"), std::string::npos);  // the moved rows are not sent again
  EXPECT_EQ(f.draw(), "");
}
}  // namespace
