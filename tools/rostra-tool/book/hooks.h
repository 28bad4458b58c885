// What the record store asks, answered without a screen (store_ui.h), and the tool's
// critical-error handler (hooks.cpp).
#pragma once
#include <string>

// What the command line set for the store's questions.
struct hooks_state {
  int replace_sw = 0;  // the answer the tool gives to "Record exist.  Replace?"
};
extern hooks_state hk;
int handler(int errval, int ax, int bp, int si);
