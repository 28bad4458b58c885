// The heap the records live on: fixed-size slots cut from blocks mapped from the system,
// a free list through the freed slots, and one block for a whole load, in huge pages.
// Under AddressSanitizer every slot not handed out is poisoned and a poisoned guard lies
// between two slots, so a use after free and an overflow of a slot are still caught.
#include "platform/machine/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_ASAN 1
#endif
#ifdef HEAP_ASAN
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace pc {

namespace {

#ifdef HEAP_ASAN
constexpr std::size_t guard = 16;
#else
constexpr std::size_t guard = 0;
#endif
constexpr std::size_t huge = std::size_t(2) << 20;   // a huge page on x86-64 and most others
constexpr std::size_t usual = std::size_t(1) << 20;  // a block when no load is expected

std::size_t stride(const slab &s) { return s.size + guard; }

// A fresh block of at least bytes becomes the newest. From a huge page's size on it is
// aligned to huge pages and rounded up to whole ones, so every part of it can be one.
// false when the system gives no memory; the slab is then as it was.
bool map_block(slab &s, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const bool big = bytes >= huge;
  const std::size_t align = big ? huge : page;
  if (bytes > SIZE_MAX / 2) return false;
  bytes = (bytes + align - 1) / align * align;
  const std::size_t span = bytes + (big ? huge : 0);
  void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(m);
  const auto from = (at + align - 1) & ~(align - 1);
  if (from > at) munmap(m, from - at);
  if (at + span > from + bytes) munmap(reinterpret_cast<void *>(from + bytes), at + span - from - bytes);
  if (big) madvise(reinterpret_cast<void *>(from), bytes, MADV_HUGEPAGE);
  s.next = reinterpret_cast<char *>(from);
  s.end = s.next + bytes;
  HEAP_POISON(s.next, bytes);
  return true;
}

}  // namespace

void *slab_take(slab &s) {
  if (s.free) {
    void *p = s.free;
    HEAP_UNPOISON(p, s.size);
    std::memcpy(&s.free, p, sizeof s.free);
    --s.nfree;
    return p;
  }
  if (static_cast<std::size_t>(s.end - s.next) < stride(s) && !map_block(s, std::max(usual, stride(s))))
    return nullptr;
  void *p = s.next;
  s.next += stride(s);
  HEAP_UNPOISON(p, s.size);
  return p;
}

void slab_give(slab &s, void *p) {
  std::memcpy(p, &s.free, sizeof s.free);
  s.free = p;
  ++s.nfree;
  HEAP_POISON(p, s.size);
}

// The free slots are taken first, then the new block; what the newest block had left is
// not used again (untouched, it costs address space only).
void slab_expect(slab &s, std::size_t n) {
  const std::size_t left = static_cast<std::size_t>(s.end - s.next) / stride(s);
  if (n <= s.nfree + left) return;
  const std::size_t more = n - s.nfree;
  if (more > SIZE_MAX / 4 / stride(s)) return;
  map_block(s, std::max(usual, more * stride(s)));  // without it, blocks come as usual
}

}  // namespace pc
