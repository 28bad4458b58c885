// The running clock in the top band, driven by the timer tick, and the adapter check.
#pragma once
#include "platform/machine/dos.h"

void monocga();
void q_clock(int x, int y, int fore, int back);
extern pc::isr oldclock;  // the tick vector before q_clock; put back at exit

// Names that other libraries also use live here.
namespace qclk {
void clock();
void display(int h, int m, int s);
void traceret();
long next_change(long t);  // the next tick count at which clock shows another time
}  // namespace qclk
