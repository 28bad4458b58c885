// What the record store asks of the program above it, as the tool's value of store_ui.h,
// installed at start-up and given without a screen: what it says is left to the outcome the
// tool reads from q_result after each call, its questions are answered by the command line,
// and nothing is drawn. Also how the disk is tried again without a screen or keyboard.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "book/hooks.h"
#include "store_ui.h"

hooks_state hk;

// Progress and outcomes alike: the caller words the outcome for the command line.
static void qtell(qres) {}

// "Record exist.  Replace? (Y / N)": answered by --replace, never asked. "File changed.
// Save anyway (Y/N)": always no; the import is refused, and may be run again.
static int qask(qasks q) { return q == qasks::replace ? hk.replace_sw : 0; }

// The file's name has no screen to stand on.
static void dbase_name() {}

static const store_ui tool_ui = {.qtell = qtell, .qask = qask, .dbase_name = dbase_name};
[[maybe_unused]] static const bool installed = (install_store_ui(&tool_ui), true);

// A disk error that may pass is tried again after a short wait, at most 15 times (three
// seconds in all): nobody is there to read a message or to type a key.
static bool pause_then_retry(int) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}
const pc::retry_policy tool_retries = {.tries = 15, .wait = pause_then_retry};
