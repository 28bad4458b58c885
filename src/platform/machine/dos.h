// DOS services: key input (function 07h), the date, interrupt vectors, the
// critical-error hook, program exit and the abnormal end.
#pragma once

namespace pc {

// bdos function 07h: next character of the key stream, waiting for one. Extended keys
// come as 0, then the scan code.
int bdos(int dosfn, unsigned dosdx, unsigned dosal);

struct date { int da_year; char da_day; char da_mon; };
void getdate(date *d);

using isr = void (*)();
isr getvect(int intno);
void setvect(int intno, isr handler);  // vector 1Ch is called on every timer tick

// Not a DOS service: tells the timer tick that routine writes nothing new between the tick
// counts that next gives (after it ran at count, the first count at which it would write
// something else; 1,573,040 for the day's end). While it is at vector 1Ch over the BIOS's
// own routine, the tick may leave out the ticks in between.
using tick_plan = long (*)(long count);
void settickplan(isr routine, tick_plan next);

// The critical-error handler: errval, then ax (bit 15 set for a device, clear for a
// disk), bp and si. Returns 1 to retry; a device error calls hardretn instead.
using crit_handler = int (*)(int errval, int ax, int bp, int si);
void harderr(crit_handler h);
void hardretn(int retn);

// The routine run when the terminal goes away or the program is told to end (hang-up,
// termination, quit, interrupt from outside); the program ends right after it.
void on_hangup(void (*routine)());

[[noreturn]] void exit(int code);
[[noreturn]] void abort();  // "Abnormal program termination", exit code 3

}  // namespace pc
