// The heap the records live on: one growth for a whole load, in huge pages.
#include "heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace pc {

void heap_expect(std::size_t bytes) {
  constexpr int usual_pad = 128 * 1024;
  constexpr std::size_t small = 1 << 20;  // below it, the usual growth is as good
  if (bytes == 0) {
    mallopt(M_TOP_PAD, usual_pad);
    return;
  }
  if (bytes < small) return;
  // The next growth of the heap takes all of it at once; a later trim keeps it.
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes)) == 0) return;
  // Small allocations until the heap has grown (its top may still hold some room).
  auto *before = static_cast<char *>(sbrk(0));
  void *probe[8];
  int k = 0;
  while (k < 8 && sbrk(0) == before) probe[k++] = std::malloc(64 * 1024);
  auto *after = static_cast<char *>(sbrk(0));
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(before) + page - 1) & ~(page - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(after);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
  while (k > 0) std::free(probe[--k]);
}

}  // namespace pc
