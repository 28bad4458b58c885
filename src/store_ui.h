// What the record store asks of the program above it, as one value of operations that
// each program installs at start-up, as it installs its backend: to show what the store
// says (a stage of a load or save, or what one came to), a yes/no question, and the data
// file's name on the screen while it loads. The screen programs' (message.cpp, with the
// message texts of msg_texts.h) is installed by rostra::main and by the headless test
// machine; the companion tool's (tools/rostra-tool/book/hooks.cpp) by the tool.
#pragma once

#include "store.h"

struct store_ui {
  void (*qtell)(qres what);  // shows the message of what the store says (an insert's: none)
  int (*qask)(qasks q);      // asks one of the store's questions and waits: 1 yes, 0 no
  void (*dbase_name)();      // shows `database` beside the message line, where it stays
};

// The one in use: installed before the program's first call into the store. A debug build
// stops at the installation, naming the slot, when one is left empty.
extern const store_ui *qui;
void install_store_ui(const store_ui *ui);
