// The data file as the tool sees it, the face of book/: its name, the list loaded from it
// whole (with the programs' lock, or as a plain read that leaves the lock to them), each
// record in list order, an import's records merged in by the list's key, a sync's records
// put back in key order, the list saved with the programs' safe save, and the file read a
// record at a time for export and query. A load or a save returns what it came to; the
// message is the caller's to give. The record store below is this room's alone.
#pragma once
#include <cstddef>
#include <string>

#include "book/hooks.h"  // what the store is answered, set by the command line
#include "layout.h"

// The data file's name: rostra.dbf unless the command line gives one (40 characters at most).
const char *book_name();
void book_set_name(const std::string &name);

// What a load or a save came to. why: the line for standard error when it failed, the data
// file named ("rostra.dbf: read error", "rostra.dbf is in use by another program").
enum class book_refusal { none, in_use, changed, failed };
struct book_outcome {
  bool ok = true;
  book_refusal refused = book_refusal::none;  // a save's: why it was refused
  std::string why;
};

// The data file into the empty list; a missing file is an empty list unless must_exist.
// The list is then what the file holds for the journal (store_journal.h).
book_outcome book_load(bool take_lock, bool must_exist);
bool book_unlocked();  // the file system gives no lock: a load with the lock went without it
bool book_in_use();    // rostra or rostram has the file open
// The list saved over the file with the programs' safe save; why, when it was refused or
// failed: the file named, and "is in use by another program", "was changed by another
// program meanwhile" or "could not be written (why)".
book_outcome book_save();

// The list's records in list order, 120 bytes each: null after the last.
const char *book_first();
const char *book_next(const char *rec);
// The list's key order: a to z as A to Z, nothing after a NUL (negative, 0 or positive).
int book_key_compare(const char *a, const char *b);
// Eight bytes of a key from p as one word that compares as keys do (as big-endian numbers,
// in turn); len: the bytes before a NUL (8: none).
unsigned long long book_key_word(const char *p, int &len);

// Records for a merge, each outside the list until merged: 120 bytes at lname, and next and
// prev free for the caller until then. Null when the heap has no room.
addrrec *book_alloc();
void book_free(addrrec *p);
// What became of a merged record: in the list, or met a record of its key there that took
// its fields (replaced) or stayed as it was (kept); the record is then the caller's to free.
enum class book_merged { added, replaced, kept };
// recs[0, n) into the list as one insert after another in that order, with one sort.
void book_merge(addrrec **recs, long n, book_merged *what);
// The list emptied, then records appended in the order given, each with its place in the
// file as read (-1: a new one): the journal then tells what became of each. False when the
// heap has no room.
void book_clear();
bool book_append(const char *rec, long place);

// The data file read in whole records for export and query (datastream.cpp): at most limit
// of them (-1: to its end); a failure is told on standard error.
struct data_stream {
  int fd = -1;
  long count = 0, limit = -1;  // records handed out so far
  std::size_t pos = 0, len = 0;
  bool failed = false;  // a read error, or a partial record at the end (told already)
  char buf[RECLEN * 512];
};
bool ds_open(data_stream &s);                // book_name(), as a plain read without the lock
const char *ds_next(data_stream &s);         // the next record; null at the end or on a failure
bool ds_rewind(data_stream &s, long limit);  // back to the first record, for another pass
void ds_close(data_stream &s);
