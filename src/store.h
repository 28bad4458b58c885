// The record store's interface: the sorted list and its anchors, the data file's name and
// the scratch record, and the routines on them. What the store asks of the program above
// it (messages, questions, the file name on the screen) is in store_ui.h.
#pragma once

#include "layout.h"

// The sorted list, and the current record that qinsert moves to an existing key.
extern addrrec *HEAD, *TAIL, *CURR;
extern int change_sw;     // 1 when the list may differ from the file
extern int load_fail_sw;  // 1 when the data file exists but could not be read whole
extern int t;             // the answer of the last yes/no question (1 yes, 0 no)
extern char database[41];
extern char buffer[257];  // one record read from the file; the find key; last byte NUL
extern long qalloc_limit;  // records the heap may still give; -1: no limit (tests lower it)

addrrec *qalloc();
void qfree(addrrec *p);  // releases a record that is not in the list
int qkeycomp(const char *lp, const char *lq);
int qinsert(addrrec *ptr);
void qload(const char *buff);
int qremove(addrrec *entry);
void qclrbuf(char *buff);
void qfieldcpy(char *to, const char *field, int width);
void dbase_load();
int save_to_disk();     // 1 when the file now holds the list
void save_on_hangup();  // unsaved changes to a copy: "<data file>.save" and on
