// What the record store asks of the program above it: to show what it says (a stage of a
// load or save, or what one came to), a yes/no question, and the data file's name on the
// screen while it loads. The screen programs give them in message.cpp, with the message
// texts of msg_texts.h; the companion tool gives them without a screen.
#pragma once

#include "store.h"

// Shows the message of what the store says; the outcomes of an insert have none.
void qtell(qres what);
// Asks one of the store's questions and waits for the answer: 1 for yes, 0 for no.
int qask(qasks q);
// Shows `database` beside the message line, where it stays (the load draws it once).
void dbase_name();
