// The main screen, cell for cell, in the colours of the program under test.
#include <gtest/gtest.h>

#include "machine.h"

namespace {
#ifdef ROSTRA_MONO
constexpr bool mono = true;
#else
constexpr bool mono = false;
#endif

struct cell_case { int x, y, ch, colour_attr, mono_attr; };

// ch -1: any character.
const cell_case cells[] = {
    {1, 1, 201, 0x06, 0x06},  {2, 1, 205, 0x06, 0x06},  {80, 1, 187, 0x06, 0x06},
    {1, 2, 186, 0x06, 0x06},  {80, 23, 186, 0x06, 0x06}, {1, 24, 200, 0x06, 0x06},
    {80, 24, 188, 0x06, 0x06}, {1, 4, 204, 0x06, 0x06},  {80, 4, 185, 0x06, 0x06},
    {1, 6, 199, 0x06, 0x06},  {40, 6, 196, 0x06, 0x06}, {80, 6, 182, 0x06, 0x06},
    {1, 21, 204, 0x06, 0x06}, {80, 21, 185, 0x06, 0x06},
    {20, 2, ' ', 0x71, 0x70}, {22, 2, 'A', 0x71, 0x70}, {46, 2, ' ', 0x71, 0x70},
    {19, 2, ' ', 0x06, 0x06}, {47, 2, ' ', 0x06, 0x06},
    {61, 2, -1, 0x06, 0x06},  {63, 2, '/', 0x06, 0x06}, {70, 2, -1, 0x06, 0x06},
    {57, 3, ' ', 0x06, 0x06}, {79, 3, ' ', 0x06, 0x06},
    {2, 5, 'L', 0x03, 0x06},  {12, 5, 'F', 0x03, 0x06}, {30, 5, 'T', 0x03, 0x06},
    {50, 5, 'A', 0x03, 0x06}, {65, 5, 'C', 0x03, 0x06}, {79, 5, ' ', 0x03, 0x06},
    {3, 22, 'C', 0x02, 0x06}, {10, 22, 24, 0x0A, 0x0E}, {11, 22, 25, 0x0A, 0x0E},
    {12, 22, '/', 0x02, 0x06}, {13, 22, 'P', 0x0A, 0x0E}, {17, 22, '/', 0x02, 0x06},
    {18, 22, 'P', 0x0A, 0x0E}, {29, 22, 'R', 0x0A, 0x0E}, {30, 22, '-', 0x02, 0x06},
    {51, 22, 'L', 0x0A, 0x0E}, {52, 22, '-', 0x02, 0x06}, {66, 22, 'P', 0x0A, 0x0E},
    {78, 22, 's', 0x02, 0x06},
    {3, 23, 'H', 0x0A, 0x0E}, {4, 23, '-', 0x02, 0x06}, {12, 23, 'A', 0x0A, 0x0E},
    {26, 23, 'C', 0x0A, 0x0E}, {36, 23, 'D', 0x0A, 0x0E}, {46, 23, 'F', 0x0A, 0x0E},
    {62, 23, 'S', 0x0A, 0x0E}, {71, 23, 'E', 0x0A, 0x0E}, {73, 23, 'C', 0x0A, 0x0E},
    {74, 23, '-', 0x02, 0x06}, {78, 23, 't', 0x02, 0x06},
    // empty list: the bar on row 7 in five blocks, the rest of the window blank
    {2, 7, ' ', 0x71, 0x70},  {11, 7, ' ', 0x03, 0x06}, {27, 7, ' ', 0x03, 0x06},
    {42, 7, ' ', 0x03, 0x06}, {63, 7, ' ', 0x03, 0x06}, {79, 7, ' ', 0x71, 0x70},
    {2, 8, ' ', 0x03, 0x06},  {79, 20, ' ', 0x03, 0x06},
};

TEST(MainScreen, CellsAndColoursOfEachRole) {
  temp_dir d;
  hl::reset(mono ? 7 : 3);
  run_program({d.file("none.dbf")});
  for (const auto &c : cells) {
    SCOPED_TRACE(testing::Message() << "cell (" << c.x << "," << c.y << ")");
    if (c.ch >= 0) {
      EXPECT_EQ(hl::ch(c.x, c.y), c.ch);
    }
    EXPECT_EQ(hl::attr(c.x, c.y), mono ? c.mono_attr : c.colour_attr);
  }
  EXPECT_EQ(hl::text(2, 5, 55), "Last-name First-name        Telephone           Address");
  EXPECT_EQ(hl::text(20, 2, 27), "  Address/Phone Data Base  ");
  EXPECT_EQ(hl::text(3, 22, 76),
            std::string("Cursor ") + char(24) + char(25) + "/PgUp/PgDn   ENTER-select,view,change  L-label print  P-print lists");
  EXPECT_EQ(hl::text(3, 23, 76), "H-help   A-add,insert  C-change  D-delete  F-find,locate   S-save   ESC-exit");
  EXPECT_EQ(hl::text(57, 3, 23).size(), 23u);
  EXPECT_EQ(hl::text(3, 25, 25), "Address/Phone file empty.");
  EXPECT_EQ(hl::attr(3, 25), mono ? 0x0E : 0x05);
}

TEST(MainScreen, ExitLeavesTheScreenBlankInScreenColours) {
  temp_dir d;
  hl::reset(mono ? 7 : 3);
  hl::key(27);
  auto r = run_program({d.file("none.dbf")});
  EXPECT_EQ(r.exit_code, 0);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(hl::ch(x, y) | hl::attr(x, y) << 8, 0x0620) << x << "," << y;
  EXPECT_LT(hl::cursor_start(), 32);  // shown again
}
}  // namespace
