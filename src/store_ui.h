// What the record store asks of the program above it: a message on the message line, a
// yes/no question, and the data file's name on the screen while it loads. The screen
// programs give them in message.cpp; the companion tool gives them without a screen.
#pragma once

// Shows one of the 31-character messages of msg_texts.h.
void qmsg(const char *msg);
// Asks a 31-character question and waits for the answer: 1 for yes, 0 for no.
int getfield(const char *msg);
// Shows `database` beside the message line, where it stays (the load draws it once).
void dbase_name();
