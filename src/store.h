// The record store's interface: the sorted list and its anchors, the data file's name and
// the scratch record, and the routines on them. What the store asks of the program above
// it (to show what it says, its questions, the file name on the screen) is in store_ui.h.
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

// What the store says as it works, and what its loads, saves and inserts came to, as
// values: the screen programs show each one's message (store_ui.h's qtell), the companion
// tool words the outcome in q_result for the command line.
enum class qres : signed char {
  ok,          // done: loaded, saved, linked in (the message line is cleared)
  loading,     // a load has begun
  saving,      // a save is writing the records
  empty,       // no data file: the list is empty
  no_space,    // a record found no memory and was dropped
  read_fail,   // the file is there but could not be read whole (err: why)
  in_use,      // another program holds the file; nothing was written
  changed,     // another program changed the file; saving over it was declined
  disk_error,  // the file could not be written and is as it was (err: why, or 0)
  unsaved,     // loaded; a hang-up copy of unsaved changes waits
  recover,     // loaded; the recovery copy of a save in place that did not end waits
  no_lock,     // loaded without the lock: the file system gives none
  replaced,    // an insert met its key, and the record there took the new one's fields
  kept,        // an insert met its key, and the record there stayed as it was
};
struct qresult {
  qres what;
  int err;  // the errno of a read_fail or disk_error, else 0
};
// The outcome of the last qload, qinsert, dbase_load or save_to_disk. A load's is the word
// it leaves on the message line; no_space when that is none and a record was dropped.
extern qresult q_result;
// A load's second word, when its first took the message line (a kept copy's, then "no
// lock"): the programs show it once the line is free after the next key; ok when none.
extern qres q_then;
// The questions the store asks: an insert that meets an existing key, and a save over a
// file that another program changed.
enum class qasks : signed char { replace, save_anyway };

addrrec *qalloc();
// Which record of the data file, as last loaded or saved, a record in memory is (its place
// in the file, from 0), or -1 for a record made since. A load and a save set them; a change
// that makes a new record for an old one carries it over (store_journal.h says what for).
// Whether the records keep their origins (the data file has a journal): chosen by
// qorigins_for(data) before a load, while the store holds no record; without, qorigin is -1.
void qorigins_for(const char *data);
bool qorigins_kept();
long qorigin(const addrrec *p);
void qset_origin(addrrec *p, long place);
void qfree(addrrec *p);  // releases a record that is not in the list
int qkeycomp(const char *lp, const char *lq);
// The same from byte from of the keys on (the bytes before it known to be alike).
inline int qkeycomp_from(const char *lp, const char *lq, int from) {
  for (int i = from; i < KEYLEN; ++i) {
    int a = static_cast<unsigned char>(lp[i]), b = static_cast<unsigned char>(lq[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return a - b;
    if (a == 0) return 0;
  }
  return 0;
}

// Eight bytes of a key as qkeycomp sees them: a to z as A to Z, and len, the bytes before
// a NUL (8: none), with every byte from the NUL on 0. Keys compare as qkeycomp compares
// them when these words are compared as big-endian numbers, in turn.
unsigned long long qkeyword(const char *p, int &len);
int qinsert(addrrec *ptr);
// Links n new records in as qinsert would, one after another in the order given (the same
// list, questions, answers and current record), with one sort and one walk of the list.
// result[i] tells what became of recs[i], as q_result tells it after qinsert: ok, replaced
// or kept. One that met an existing key stays out of the list, as qinsert drops it, but is
// the caller's to release (qfree) once it has been named.
void qmerge(addrrec **recs, long n, qres *result);
void qload(const char *buff);
int qremove(addrrec *entry);
void qclrbuf(char *buff);
void qfieldcpy(char *to, const char *field, int width);
void dbase_load();
int save_to_disk();     // 1 when the file now holds the list
void save_on_hangup();  // unsaved changes to a copy: "<data file>.save" and on
