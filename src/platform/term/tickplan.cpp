// The timer tick's schedule, exact in integers.
#include "platform/term/tickplan.h"

#include "platform/machine/bios.h"

namespace pc::tick {

static_assert(TICKS_PER_DAY * NS == DAY_NS * TICKS, "the fraction is the day's");

long long due(long long k) {
  const long long days = k / TICKS_PER_DAY, into = k % TICKS_PER_DAY;
  return days * DAY_NS + (into * NS + TICKS - 1) / TICKS;
}

long long at(long long ns) {
  const long long days = ns / DAY_NS, into = ns % DAY_NS;
  return days * TICKS_PER_DAY + into * TICKS / NS;
}

}  // namespace pc::tick
