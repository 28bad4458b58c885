// What the record store needs from the screen program, given without a screen: the shared
// state it works on, its messages (kept for the tool's own error text) and its question.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tool.h"

addrrec *HEAD, *TAIL, *CURR, *DISP, *PREV;
int change_sw, load_fail_sw, t;
char database[41] = "rostra.dbf";
char buffer[257];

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

void tool_error(const std::string &text) { std::fprintf(stderr, "rostra-tool: %s\n", text.c_str()); }

// A disk error that may pass is retried after a short wait (the platform bounds the
// retries); a device error fails at once. Nobody is there to read a message.
int handler(int, int ax, int, int) {
  if (ax & 0x8000) {
    pc::hardretn(-1);
    return 0;
  }
  pc::delay(200);
  return 1;
}
