// Fuzz target: any terminal bytes, split at any points, through the input decoder. Every
// key code it gives must be one the program knows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/term/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  pc::keydecoder d;
  std::vector<int> keys;
  // The first byte chooses the split points; 0x1B in it also lets the wait run out.
  std::uint8_t plan = data[0];
  std::size_t pos = 1;
  while (pos < size) {
    std::size_t n = 1 + (plan + pos) % 7;
    if (n > size - pos) n = size - pos;
    d.feed(data + pos, n, keys);
    pos += n;
    if ((plan & 1) && d.pending()) d.expire(keys);
  }
  d.expire(keys);
  if (d.pending()) std::abort();
  for (int k : keys)
    if (k < 1 || k > 255 + 256 || (k > 255 && k < 256 + 3)) std::abort();
  return 0;
}
