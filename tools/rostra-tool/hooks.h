// What the record store asks, answered without a screen (store_ui.h), the tool's
// critical-error handler and its error line on standard error (hooks.cpp).
#pragma once
#include <string>

// What the command line set for the store's questions.
struct hooks_state {
  int replace_sw = 0;  // the answer the tool gives to "Record exist.  Replace?"
};
extern hooks_state hk;
int handler(int errval, int ax, int bp, int si);
void tool_error(const std::string &text);  // "rostra-tool: text" on standard error
