// The clock: its arithmetic on the tick count, and what one tick writes.
#include <gtest/gtest.h>

#include "keys.h"
#include "machine.h"
#include "q_clock.h"

namespace {

using namespace pc::key;

TEST(Clock, TimeFromTheTickCount) {
  const struct { long ticks; const char *shown; } cases[] = {
      {0, "00:00:00"}, {18, "00:00:00"}, {19, "00:00:01"}, {1091, "00:00:59"}, {1092, "00:01:00"},
      {65536, "01:00:00"}, {786521, "12:00:15"}, {1572479, "23:59:59"}, {1572480, "24:00:00"},
      {1573039, "24:00:30"}};
  hl::reset();
  pc::console_open();
  q_clock(72, 2, 6, 0);
  for (auto c : cases) {
    hl::tick(c.ticks);
    EXPECT_EQ(hl::text(72, 2, 8), c.shown) << c.ticks;
    EXPECT_EQ(hl::attr(72, 2), 0x06);
    EXPECT_EQ(hl::attr(79, 2), 0x06);
  }
  pc::setvect(0x1C, oldclock);
}

int chained = 0;
void previous_handler() { ++chained; }

TEST(Clock, ATickWritesItsEightCellsOnlyAndChains) {
  for (int mode : {3, 7}) {
    hl::reset(mode);
    pc::console_open();
    pc::setvect(0x1C, previous_handler);
    chained = 0;
    q_clock(72, 2, 6, 0);
    pc::window(25, 5, 78, 23);
    pc::gotoxy(9, 4);
    pc::textcolor(14), pc::textbackground(1);
    auto before = screen_cells();
    hl::tick(1092 * 62 + 55);
    auto after = screen_cells();
    for (int i = 0; i < pc::CELLS; ++i) {
      bool clock_cell = i >= 80 + 71 && i <= 80 + 78;
      if (!clock_cell) {
        ASSERT_EQ(after[i], before[i]) << i;
      }
    }
    EXPECT_EQ(hl::text(72, 2, 8), "01:02:03");
    EXPECT_EQ(hl::ch(80, 2), ' ');
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(pc::wherex(), 9);  // the console's state is untouched
    EXPECT_EQ(pc::wherey(), 4);
    EXPECT_EQ(pc::getattr(), 0x1E);
    pc::setvect(0x1C, oldclock);
    hl::tick(0);
    EXPECT_EQ(hl::text(72, 2, 8), "01:02:03");  // given back: nothing more is written
    EXPECT_EQ(chained, 2);
  }
}
}  // namespace

namespace {
// The tick runs on its own thread while the program draws, asks and saves.
TEST(Clock, RunsBesideTheProgram) {
  temp_dir d;
  std::string file;
  for (int i = 0; i < 40; ++i) file += record("R" + std::to_string(100 + i));
  write_file(d.file("t.dbf"), file);
  hl::reset();
  hl::keys({PGDN, DOWN, UP, PGUP, 'D', 'x', 'S', 'D', 27, 'q', 'n'});
  hl::start_ticker();
  auto r = run_program({d.file("t.dbf")});
  hl::stop_ticker();
  EXPECT_EQ(r.exit_code, 0);
  free_list();
}
}  // namespace
