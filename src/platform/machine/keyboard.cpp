// The key queue: bytes of DOS's character stream, filled by the backends, and DOS's key
// input (function 07h), which waits on the backend for them.
#include "platform/machine/keyboard.h"

#include "platform/machine/backend_ops.h"
#include "platform/machine/dos.h"

#include <deque>

namespace pc::kbd {

static std::deque<unsigned char> queue;

void push(int keycode) {
  if (keycode >= 256) {
    queue.push_back(0);
    queue.push_back(static_cast<unsigned char>(keycode - 256));
  } else {
    queue.push_back(static_cast<unsigned char>(keycode));
  }
}

bool empty() { return queue.empty(); }
int count() { return static_cast<int>(queue.size()); }

void (*on_read)() = nullptr;

int pop() {
  if (on_read) on_read();
  int c = queue.front();
  queue.pop_front();
  return c;
}

// An Esc is a 27 that is not the scan-code half of an extended key.
bool take_esc() {
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (queue[i] == 0) {
      ++i;
    } else if (queue[i] == 27) {
      queue.erase(queue.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

void clear() { queue.clear(); }

void reset() {
  clear();
  on_read = nullptr;
}

}  // namespace pc::kbd

namespace pc {

int bdos(int dosfn, unsigned, unsigned) {
  if (dosfn != 0x07) return 0;
  while (kbd::empty()) backend->wait(-1);
  return kbd::pop();
}

}  // namespace pc
