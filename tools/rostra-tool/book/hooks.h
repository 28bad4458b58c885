// What the record store asks, answered without a screen (store_ui.h), and the tool's
// retry policy for the disk (hooks.cpp).
#pragma once
#include <string>

#include "platform/files/dfile.h"

// What the command line set for the store's questions.
struct hooks_state {
  int replace_sw = 0;  // the answer the tool gives to "Record exist.  Replace?"
};
extern hooks_state hk;
extern const pc::retry_policy tool_retries;
