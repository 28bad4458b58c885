// PC BIOS services: INT 10h video mode (0Fh) and cursor shape (01h), INT 1Ah ticks
// since midnight (00h). Register block as the BIOS sees it.
#pragma once
#include <cstdint>

namespace pc {

struct WORDREGS { std::uint16_t ax, bx, cx, dx, si, di, cflag, flags; };
struct BYTEREGS { std::uint8_t al, ah, bl, bh, cl, ch, dl, dh; };
union REGS { WORDREGS x; BYTEREGS h; };

// Calls BIOS interrupt intno with the registers of in; results in out.
int int86(int intno, REGS *in, REGS *out);

// Waits for the colour adapter's display retrace. A terminal has none: returns at once.
inline void retrace_wait() {}

constexpr long TICKS_PER_DAY = 1573040L;  // 18.2 ticks a second, counted since midnight

}  // namespace pc
