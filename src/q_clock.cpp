// The adapter check and the clock: every timer tick, the time of day from the BIOS tick
// count, written as eight cells straight into video memory, never through the console.
#include "q_clock.h"

#include <cstdint>

#include "rostra.h"

using namespace pc;

pc::isr oldclock = nullptr;

// Finds text video memory from the video mode, or ends the program: 80 columns in mode
// 2 or 3 (colour) or 7 (monochrome) only.
void monocga() {
  regs.h.ah = 0x0F;
  int86(0x10, &regs, &regs);
  if (regs.h.ah != 80) pc::abort();
  if (regs.h.al == 7)
    screen = MK_FP(0xB000, 0);
  else if (regs.h.al == 3 || regs.h.al == 2)
    screen = MK_FP(0xB800, 0);
  else
    pc::abort();
}

namespace qclk {
// Written by the tick only, except those set by q_clock before the vector is hooked.
vcell *scrptr;
unsigned qcolor;
int sflag;
REGS cregs;
std::int32_t ltime;  // tick count since midnight
int time, temp, hour, minute, second;
char buff_9_clock[9];
const char digits[] = "0123456789";
int n1;

void traceret() {
  if (screen == MK_FP(0xB800, 0)) retrace_wait();
}

void display(int h, int mi, int s) {
  char *b = buff_9_clock;
  b[0] = digits[h / 10], b[1] = digits[h % 10], b[2] = ':';
  b[3] = digits[mi / 10], b[4] = digits[mi % 10], b[5] = ':';
  b[6] = digits[s / 10], b[7] = digits[s % 10], b[8] = 0;
  for (n1 = 0; buff_9_clock[n1] != 0; ++n1) {
    traceret();
    scrptr[n1] = static_cast<std::uint16_t>(static_cast<unsigned char>(buff_9_clock[n1]) + qcolor);
  }
}

// 1092 ticks count as a minute and 18.2 as a second, as users of this clock know it.
void clock() {
  if (sflag == 0) traceret();
  ++sflag;
  cregs.h.ah = 0;
  int86(0x1A, &cregs, &cregs);
  ltime = static_cast<std::int32_t>(static_cast<std::uint32_t>(cregs.x.cx) << 16 | cregs.x.dx);
  time = ltime / 1092;
  temp = ltime % 1092;
  hour = time / 60;
  minute = time % 60;
  second = temp * 10 / 182;
  display(hour, minute, second);
  oldclock();
  if (--sflag == 0) traceret();
}

// The first count after t at which clock shows another time, by the same arithmetic: the
// first tick of the next second of the minute (18.2 ticks each), or of the next minute.
// The day's last second ends at midnight, where the count starts again from 0.
long next_change(long t) {
  const long minute_start = t - t % 1092;
  const long s = t % 1092 * 10 / 182;
  const long next = minute_start + ((s + 1) * 182 + 9) / 10;
  return next < TICKS_PER_DAY ? next : TICKS_PER_DAY;
}
}  // namespace qclk

void q_clock(int x, int y, int fore, int back) {
  monocga();
  qclk::scrptr = screen + ((y - 1) * 80 + (x - 1));  // byte offset ((y-1)*80 + x-1) * 2
  qclk::qcolor = static_cast<unsigned>(fore * 256 + back * 4096);
  oldclock = getvect(0x1C);
  settickplan(qclk::clock, qclk::next_change);  // the tick need not wake between seconds
  setvect(0x1C, qclk::clock);
}
