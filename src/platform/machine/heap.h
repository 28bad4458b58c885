// The heap the records live on: slots of one size in large blocks mapped from the system,
// without a header per slot. A freed slot goes on a free list and is the next one taken.
#pragma once
#include <cstddef>

namespace pc {

// One slab of slots of `size` bytes (a multiple of 8, at least a pointer's). Start it as
// {size}. Its blocks stay mapped for the whole run; freed slots wait for the next take.
struct slab {
  std::size_t size;
  void *free = nullptr;     // the slot freed last; its first bytes point to the one before
  std::size_t nfree = 0;    // slots on the free list
  char *next = nullptr;     // the first slot of the newest block never taken yet
  char *end = nullptr;      // the end of the newest block
};

void *slab_take(slab &s);          // one slot, uninitialised; null when memory is exhausted
void slab_give(slab &s, void *p);  // p, taken from s, back on the free list
// About n slots are about to be taken one after another (a data file being loaded): when
// the free ones fall short, the next block holds all the rest, backed by huge pages where
// the system offers them, so that a million records cost no million page faults.
void slab_expect(slab &s, std::size_t n);

}  // namespace pc
