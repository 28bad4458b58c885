// Text video memory: the colour adapter's area at segment B800h and the monochrome
// adapter's at B000h, 80 x 25 cells each. The console, the clock and the form capture
// read and write these cells; the backends show the area of the current video mode.
#pragma once
#include <atomic>
#include <cstdint>

namespace pc {

constexpr int COLS = 80, ROWS = 25, CELLS = COLS * ROWS;

// One screen cell: character in the low byte, attribute in the high byte. The whole cell
// is one 16-bit store, so the tick thread and the main thread never see half a cell.
struct vcell {
  std::atomic<std::uint16_t> w{0x0720};
  vcell &operator=(std::uint16_t v);  // marks video memory changed when the cell differs
  operator std::uint16_t() const { return w.load(std::memory_order_relaxed); }
};

extern vcell video_b800[CELLS];
extern vcell video_b000[CELLS];

// Far pointer into video memory; off is a byte offset, as on the adapter.
vcell *MK_FP(unsigned seg, unsigned off);
// Adds a byte offset to a far pointer into video memory.
inline vcell *far_add(vcell *p, unsigned off) { return p + off / 2; }
// The area the display shows in the current video mode (B000h in mode 7, else B800h).
vcell *active_video();
// True once after any cell changed value: the terminal's tick thread asks it after each
// tick, to show or pass on what the tick wrote. (A flush compares every cell itself.)
bool video_take_changed();
// Cell (x, y), 1-based, of the active area.
inline vcell &cell_at(int x, int y) { return active_video()[(y - 1) * COLS + (x - 1)]; }

}  // namespace pc
