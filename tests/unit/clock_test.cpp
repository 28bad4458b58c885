// The clock: its arithmetic on the tick count, and what one tick writes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/machine/backend_ops.h"
#include "platform/machine/keys.h"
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

// The tick may leave out ticks only for the clock over the BIOS's own routine: a routine
// it chains to, or one chained in front of it, runs on every tick; nothing hooked, none.
TEST(Clock, OnlyTheClockOverTheBiosLeavesOutTicks) {
  hl::reset();
  pc::console_open();
  EXPECT_EQ(pc::next_tick(100), -1);  // the BIOS's routine alone
  q_clock(72, 2, 6, 0);
  const struct { long count, next; } clock_alone[] = {
      {0, 19}, {18, 19}, {19, 37}, {1091, 1092}, {1092, 1111}, {786521, 786532},
      {1572479, 1572480}, {1573039, pc::TICKS_PER_DAY}};
  for (auto c : clock_alone) EXPECT_EQ(pc::next_tick(c.count), c.next) << c.count;
  pc::setvect(0x1C, previous_handler);  // chained in front of the clock
  EXPECT_EQ(pc::next_tick(19), 20);
  pc::setvect(0x1C, oldclock);
  EXPECT_EQ(pc::next_tick(19), -1);  // given back

  hl::reset();
  pc::console_open();
  pc::setvect(0x1C, previous_handler);
  q_clock(72, 2, 6, 0);  // the clock over another routine, which it chains to
  EXPECT_EQ(pc::next_tick(19), 20);
  EXPECT_EQ(pc::next_tick(pc::TICKS_PER_DAY - 1), pc::TICKS_PER_DAY);
  pc::setvect(0x1C, oldclock);
}

// The texts the clock shows from tick k0 to k1 (k % 1,573,040 the count), each with the
// tick at which it first shows: the clock run on every tick, or only on the ticks that
// next_tick names.
std::vector<std::pair<long long, std::string>> clock_texts(long long k0, long long k1, bool every) {
  std::vector<std::pair<long long, std::string>> seen;
  for (long long k = k0; k < k1;) {
    const long count = static_cast<long>(k % pc::TICKS_PER_DAY);
    hl::tick(count);
    const std::string text = hl::text(72, 2, 8);
    if (seen.empty() || seen.back().second != text) seen.emplace_back(k, text);
    const long next = every ? count + 1 : pc::next_tick(count);
    k += next - count;
  }
  return seen;
}

// Over a day from just before midnight, noon and the next midnight included, the clock
// run only when its text changes shows the same texts at the same ticks as on every tick.
TEST(Clock, LeftOutTicksChangeNothingShownOverADay) {
  hl::reset();
  pc::console_open();
  q_clock(72, 2, 6, 0);
  const long long k0 = pc::TICKS_PER_DAY - 600, k1 = k0 + pc::TICKS_PER_DAY + 1200;
  const auto every = clock_texts(k0, k1, true);
  const auto planned = clock_texts(k0, k1, false);
  EXPECT_EQ(planned, every);
  ASSERT_GT(every.size(), 86400u);
  EXPECT_EQ(every[0].second, "23:59:57");
  pc::setvect(0x1C, oldclock);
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
}
}  // namespace
