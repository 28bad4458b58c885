// Fuzz target: any key codes in any order, with timer ticks among them, against the whole
// program on a small book. The list must stay a sound sorted list and nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vector>

#include "platform/machine/keyboard.h"
#include "machine.h"

namespace {
std::vector<bool> tick_before;  // a tick fires before the key at this place of the queue
std::size_t taken;
long ticks;

void maybe_tick() {
  if (taken < tick_before.size() && tick_before[taken]) {
    ticks = (ticks + 1093 * 61) % pc::TICKS_PER_DAY;
    hl::tick(ticks);
  }
  ++taken;
}

// Byte 0 makes an extended key of the next byte; 0xFF fires a tick before the next key.
void queue_keys(const std::uint8_t *data, std::size_t size) {
  tick_before.assign(1, false);
  taken = 0;
  for (std::size_t i = 0; i < size && i < 4096; ++i) {
    if (data[i] == 0xFF) {
      tick_before.back() = true;
      continue;
    }
    if (data[i] == 0 && i + 1 < size) {
      hl::key(256 + data[++i]);
      tick_before.push_back(false);  // the scan code's byte
    } else {
      hl::key(data[i]);
    }
    tick_before.push_back(false);
  }
  // Then leave whatever is open (a prompt, a form, help over a form) and the program, so
  // that every run ends through the program's own way out.
  for (int round = 0; round < 3; ++round) hl::keys({'n', 'H', 27});
  hl::keys({27, 'n'});
  pc::kbd::on_read = maybe_tick;
}

// Linked both ways from HEAD to TAIL, and in key order: no record before one whose key
// is smaller.
void check_list() {
  addrrec *before = nullptr;
  for (addrrec *p = HEAD; p; before = p, p = p->next) {
    if (p->prev != before) std::abort();
    if (before && qkeycomp(before->lname, p->lname) > 0) std::abort();
  }
  if (before != TAIL) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("PATH", "/nonexistent", 1);  // no printer: printing stays on the screen
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static temp_dir dir;
  std::string book;
  for (const char *name : {"ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOX", "GREEN", "HILL", "IRWIN",
                           "JONES", "KING", "LEE", "MOORE", "NASH", "OWEN", "PRICE", "QUINN"})
    book += record(name, "Ann").phone("(555)123-4567").addr1("1 Main St").addr2("Springfield");
  write_file(dir.file("k.dbf"), book);
  hl::reset();
  queue_keys(data, size);
  run_program({dir.file("k.dbf")});
  check_list();
  free_list();
  return 0;
}
