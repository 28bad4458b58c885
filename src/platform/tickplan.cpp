// The timer tick's schedule, exact in integers.
#include "tickplan.h"

#include "bios.h"

namespace pc::tick {

namespace {
// 1,573,040 ticks in 86,400 s are 19,663 ticks in 1,080 s: within a day the products stay
// below 2^63.
constexpr long long TICKS = 19663, NS = 1080LL * 1000000000LL;
static_assert(TICKS_PER_DAY * NS == DAY_NS * TICKS, "the fraction is the day's");
}  // namespace

long long due(long long k) {
  const long long days = k / TICKS_PER_DAY, into = k % TICKS_PER_DAY;
  return days * DAY_NS + (into * NS + TICKS - 1) / TICKS;
}

long long at(long long ns) {
  const long long days = ns / DAY_NS, into = ns % DAY_NS;
  return days * TICKS_PER_DAY + into * TICKS / NS;
}

}  // namespace pc::tick
