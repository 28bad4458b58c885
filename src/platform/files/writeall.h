// The one loop that writes a whole buffer, for the terminal's output and the data files.
#pragma once
#include <cerrno>
#include <cstddef>

namespace pc {

// Writes all n bytes of p, going on after short writes: step(at, k) writes up to k bytes
// from at and returns how many, or -1 with errno. A step that moves nothing at all is a
// full disk: false with ENOSPC. False with the step's errno on failure.
template <class Step>
bool write_out(const unsigned char *p, std::size_t n, Step step) {
  while (n > 0) {
    long r = step(p, n);
    if (r < 0) return false;
    if (r == 0) {
      errno = ENOSPC;
      return false;
    }
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

}  // namespace pc
