// What the record store asks of the program above it (store_ui.h), given without a
// screen: its messages are kept for the tool's own error text, its questions answered by
// the command line, and nothing is drawn.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/machine/dos.h"
#include "tool.h"

int replace_sw;

static std::string last_msg;
static const char *last_id;
static int last_errno;

// The store's 31-character message, trimmed; progress and the blank line say nothing.
void qmsg(const char *msg) {
  int e = errno;
  int len = 31;
  while (len > 0 && msg[len - 1] == ' ') --len;
  if (len == 0 || msg == msg_loading || msg == msg_saving_file) return;
  last_msg.assign(msg, std::size_t(len));
  last_id = msg;
  last_errno = e;
}

std::string last_message() { return last_msg; }
int last_message_errno() { return last_errno; }
const char *last_message_id() { return last_id; }

// "Record exist.  Replace? (Y / N)": answered by --replace, never asked. "File changed.
// Save anyway (Y/N)": always no; the import is refused, and may be run again.
int getfield(const char *msg) { return msg == msg_save_anyway ? 0 : replace_sw; }

// The file's name has no screen to stand on.
void dbase_name() {}

void tool_error(const std::string &text) { std::fprintf(stderr, "rostra-tool: %s\n", text.c_str()); }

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
