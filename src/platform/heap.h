// The heap the records live on.
#pragma once
#include <cstddef>

namespace pc {

// Says that about `bytes` of small blocks are about to be allocated one after another (a
// data file being loaded): the heap grows once by all of it, backed by huge pages where
// the system offers them, so a million records do not cost a million page faults. 0: the
// load is over, the heap grows and shrinks as usual again.
void heap_expect(std::size_t bytes);

}  // namespace pc
