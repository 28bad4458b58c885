// The timer tick's schedule: when each tick begins, and which tick is under way.
#include <gtest/gtest.h>

#include "platform/machine/bios.h"
#include "platform/term/tickplan.h"

namespace {
constexpr long long TICKS_PER_DAY = pc::TICKS_PER_DAY;
using pc::tick::DAY_NS;

// Every tick begins 54,925,494 or 54,925,495 ns after the one before, and the day's
// ticks add up to the day exactly: the schedule never drifts.
TEST(TickPlan, TicksFillTheDayExactly) {
  long long before = pc::tick::due(0);
  EXPECT_EQ(before, 0);
  for (long long k = 1; k <= TICKS_PER_DAY; ++k) {
    const long long d = pc::tick::due(k), gap = d - before;
    ASSERT_TRUE(gap == 54925494 || gap == 54925495) << k;
    before = d;
  }
  EXPECT_EQ(pc::tick::due(TICKS_PER_DAY), DAY_NS);
  EXPECT_EQ(pc::tick::due(3 * TICKS_PER_DAY + 19), 3 * DAY_NS + pc::tick::due(19));
}

// A tick is under way from its own moment to the next one's; a wake however late finds
// the tick under way then, not the ones it missed.
TEST(TickPlan, TheTickUnderWayAtAMoment) {
  for (long long k : {1LL, 18LL, 19LL, 1092LL, 786521LL, TICKS_PER_DAY - 1, TICKS_PER_DAY,
                      2 * TICKS_PER_DAY + 5}) {
    EXPECT_EQ(pc::tick::at(pc::tick::due(k)), k) << k;
    EXPECT_EQ(pc::tick::at(pc::tick::due(k) - 1), k - 1) << k;
  }
  EXPECT_EQ(pc::tick::at(pc::tick::due(100) + 10LL * 1000000000), 100 + 182);  // 10 s late
  EXPECT_EQ(pc::tick::at(43200LL * 1000000000), 786520);  // noon falls within tick 786,520
}

// The count at a time of day is the BIOS's: seconds and nanoseconds to ticks as
// (s × 1,573,040 + ns × 1,573,040 / 10^9) / 86,400.
TEST(TickPlan, TheCountAtATimeOfDay) {
  const struct { long long s, ns; } times[] = {
      {0, 0}, {0, 54925494}, {0, 54925495}, {1, 0}, {59, 999999999}, {3599, 500000000},
      {43200, 0}, {43200, 54925495}, {86399, 999999999}};
  for (auto t : times) {
    const long long bios = (t.s * TICKS_PER_DAY + t.ns * TICKS_PER_DAY / 1000000000) / 86400;
    EXPECT_EQ(pc::tick::at(t.s * 1000000000 + t.ns), bios) << t.s << " s " << t.ns << " ns";
  }
}
}  // namespace
