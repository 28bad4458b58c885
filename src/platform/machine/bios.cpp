// BIOS interrupts 10h (video mode, cursor shape) and 1Ah (tick count), on the backend.
#include "platform/machine/bios.h"

#include "platform/machine/backend_ops.h"

namespace pc {

int int86(int intno, REGS *in, REGS *out) {
  REGS r = *in;
  if (intno == 0x10 && in->h.ah == 0x0F) {
    int mode = 3, cols = 80;
    backend->video_mode(&mode, &cols);
    r.h.al = static_cast<std::uint8_t>(mode);
    r.h.ah = static_cast<std::uint8_t>(cols);
  } else if (intno == 0x10 && in->h.ah == 0x01) {
    backend->cursor_shape(in->h.ch, in->h.cl);
  } else if (intno == 0x1A && in->h.ah == 0x00) {
    long t = backend->bios_ticks();
    r.x.cx = static_cast<std::uint16_t>(t >> 16);
    r.x.dx = static_cast<std::uint16_t>(t & 0xFFFF);
    r.h.al = 0;
  }
  *out = r;
  return r.x.ax;
}

}  // namespace pc
