// What the record store asks, answered without a screen (store_ui.h), the tool's
// critical-error handler and its error line on standard error (hooks.cpp).
#pragma once
#include <string>

extern int replace_sw;  // the answer the tool gives to "Record exist.  Replace?"
int handler(int errval, int ax, int bp, int si);
void tool_error(const std::string &text);  // "rostra-tool: text" on standard error
