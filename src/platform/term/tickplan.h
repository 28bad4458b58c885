// The timer tick's schedule: the moment at which each tick begins and the tick under way
// at a moment, on the BIOS's count of 1,573,040 ticks a day (18.2 a second). Pure
// arithmetic on nanoseconds after a midnight; the backends keep the clocks.
#pragma once

namespace pc::tick {

constexpr long long DAY_NS = 86400LL * 1000000000LL;
// 1,573,040 ticks in 86,400 s are 19,663 ticks in 1,080 s: within a day the products stay
// below 2^63.
constexpr long long TICKS = 19663, NS = 1080LL * 1000000000LL;
// The longest a tick lasts, rounded up to the nanosecond (about 54.9 ms).
constexpr long long TICK_NS = (NS + TICKS - 1) / TICKS;

// The moment, in ns after a midnight, at which tick k after it begins (k >= 0): exactly
// k × 86,400 s / 1,573,040, rounded up, so that rounding never adds up: tick 1,573,040 is
// the next midnight.
long long due(long long k);

// The tick under way ns after a midnight (ns >= 0): the last one begun at or before it.
// A schedule woken late runs this one, skipping the ticks it missed.
long long at(long long ns);

}  // namespace pc::tick
