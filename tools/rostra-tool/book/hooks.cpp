// What the record store asks of the program above it (store_ui.h), given without a
// screen: what it says is left to the outcome the tool reads from q_result after each call,
// its questions are answered by the command line, and nothing is drawn.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "book/hooks.h"
#include "platform/machine/dos.h"
#include "store.h"

hooks_state hk;

// Progress and outcomes alike: the caller words the outcome for the command line.
void qtell(qres) {}

// "Record exist.  Replace? (Y / N)": answered by --replace, never asked. "File changed.
// Save anyway (Y/N)": always no; the import is refused, and may be run again.
int qask(qasks q) { return q == qasks::replace ? hk.replace_sw : 0; }

// The file's name has no screen to stand on.
void dbase_name() {}

// A disk error that may pass is retried after a short wait (the platform bounds the
// retries); a device error fails at once. Nobody is there to read a message.
int handler(int, int ax, int, int) {
  if (ax & 0x8000) {
    pc::hardretn(-1);
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return 1;
}
