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
// Links n new records in as qinsert would, one after another in the order given (the same
// list, questions, answers and current record), with one sort and one walk of the list.
// result[i] tells what became of recs[i]. One that met an existing key stays out of the
// list, as qinsert drops it, but is the caller's to release (qfree) once it has been named.
enum { QMERGE_ADDED, QMERGE_REPLACED, QMERGE_KEPT };
void qmerge(addrrec **recs, long n, signed char *result);
void qload(const char *buff);
int qremove(addrrec *entry);
void qclrbuf(char *buff);
void qfieldcpy(char *to, const char *field, int width);
void dbase_load();
int save_to_disk();     // 1 when the file now holds the list
void save_on_hangup();  // unsaved changes to a copy: "<data file>.save" and on
