// The two video memory areas and the far pointers into them.
#include "platform/machine/video.h"

#include "platform/machine/backend_ops.h"

namespace pc {

vcell video_b800[CELLS];
vcell video_b000[CELLS];

static std::atomic<bool> changed{false};

vcell &vcell::operator=(std::uint16_t v) {
  // The exchange hands back the old value, so storing and comparing are one step; rewriting a cell
  // with the same value leaves the flag alone.
  if (w.exchange(v, std::memory_order_relaxed) != v) changed.store(true, std::memory_order_relaxed);
  return *this;
}

vcell *MK_FP(unsigned seg, unsigned off) {
  // Two bytes a cell: offset 162 gives cell 81, column 2 of row 2. Offsets must stay below 4000.
  if (seg == 0xB800) return video_b800 + off / 2;
  if (seg == 0xB000) return video_b000 + off / 2;
  return nullptr;
}

static std::atomic<vcell *> active{video_b800};

vcell *active_video() { return active.load(std::memory_order_relaxed); }

void select_video(int mode) { active.store(mode == 7 ? video_b000 : video_b800, std::memory_order_relaxed); }

// Reads and clears in one step, so a mark set meanwhile is not lost.
bool video_take_changed() { return changed.exchange(false, std::memory_order_relaxed); }

void video_reset(int mode) {
  for (auto &c : video_b800) c = 0x0720;
  for (auto &c : video_b000) c = 0x0720;
  select_video(mode);
  // Cleared last, because the fills above may set it.
  changed.store(false, std::memory_order_relaxed);
}

}  // namespace pc
