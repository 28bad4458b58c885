// The record store: the sorted list of address records in memory, its key rule, and the
// data file that keeps it between runs. It says what happens and asks through the value of
// store_ui.h that the program installed, in values (store.h's qres), so the screen programs
// and the companion tool share it.
#include "store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/dfile.h"
#include "platform/machine/dos.h"
#include "platform/machine/heap.h"
#include "store_journal.h"
#include "store_ui.h"

addrrec *HEAD, *TAIL, *CURR;
int change_sw, load_fail_sw, t;
char database[41] = "rostra.dbf";
char buffer[257];
long qalloc_limit = -1;
qresult q_result;
qres q_then = qres::ok;
const store_ui *qui = nullptr;

void install_store_ui(const store_ui *ui) {
#ifndef NDEBUG
  // A slot that the value's author forgot fails here, at start-up, not at its first call.
  const char *empty = !ui->qtell ? "qtell" : !ui->qask ? "qask" : !ui->dbase_name ? "dbase_name" : nullptr;
  if (empty) {
    std::fprintf(stderr, "internal error: the store's program leaves its slot %s empty\n", empty);
    std::abort();
  }
#endif
  qui = ui;
}

// Records what an operation came to and says it.
static void tell(qres what, int err = 0) {
  q_result = {what, err};
  qui->qtell(what);
}

// Records live in fixed-size slots; a released one is the next one given out. Where the
// data file has a journal, each slot also holds, before its record, the record's origin
// (store.h's qorigin); a book without one spends no memory on it. The layout is chosen by
// qorigins_for while no slot is out.
constexpr std::size_t origin_bytes = 8;
static_assert(sizeof(long) <= origin_bytes, "the origin fits before the record");
static std::size_t origin_room = 0;
static long slots_out = 0;  // slots taken and not given back
static pc::slab slots{sizeof(addrrec)};

void qorigins_for(const char *data) {
  const std::size_t room = qjournal_exists(data) ? origin_bytes : 0;
  if (room == origin_room || slots_out != 0) return;
  // The old layout's blocks hold no record; they stay mapped (a process changes layout
  // only at a load into a store that holds nothing, once in a program's run).
  origin_room = room;
  slots = pc::slab{sizeof(addrrec) + origin_room};
}

bool qorigins_kept() { return origin_room != 0; }

static long *origin_of(const addrrec *p) {
  return reinterpret_cast<long *>(const_cast<char *>(reinterpret_cast<const char *>(p)) - origin_room);
}

long qorigin(const addrrec *p) { return origin_room ? *origin_of(p) : -1; }
void qset_origin(addrrec *p, long place) {
  if (origin_room) *origin_of(p) = place;
}

// A slot for a record, without a word to the user; null when there is none. Its origin is
// none: a record made now.
static addrrec *slot() {
  if (qalloc_limit == 0) return nullptr;
  char *s = static_cast<char *>(pc::slab_take(slots));
  if (!s) return nullptr;
  ++slots_out;
  addrrec *p = reinterpret_cast<addrrec *>(s + origin_room);
  qset_origin(p, -1);
  return p;
}

// A slot from slot() now holds a record: it counts against the tests' limit.
static void slot_used() {
  if (qalloc_limit > 0) --qalloc_limit;
}

addrrec *qalloc() {
  addrrec *p = slot();
  if (!p) {
    qui->qtell(qres::no_space);
    return nullptr;
  }
  slot_used();
  return p;
}

void qfree(addrrec *p) {
  --slots_out;
  pc::slab_give(slots, reinterpret_cast<char *>(p) - origin_room);
}

// Compares two 25-character keys with a to z taken as A to Z: negative, 0 or positive.
int qkeycomp(const char *lp, const char *lq) { return qkeycomp_from(lp, lq, 0); }

static const char *key(const addrrec *p) { return p->lname; }

// Links a new record in at its sorted place; an existing key is asked about instead.
int qinsert(addrrec *ptr) {
  q_result = {qres::ok, 0};
  if (!HEAD) {
    ptr->prev = ptr->next = nullptr;
    HEAD = TAIL = ptr;
    return 0;
  }
  if (qkeycomp(key(HEAD), key(ptr)) > 0) {
    ptr->prev = nullptr, ptr->next = HEAD;
    HEAD->prev = ptr, HEAD = ptr;
    return 0;
  }
  if (qkeycomp(key(TAIL), key(ptr)) < 0) {
    ptr->prev = TAIL, ptr->next = nullptr;
    TAIL->next = ptr, TAIL = ptr;
    return 0;
  }
  addrrec *p = HEAD, *q = nullptr;
  while (qkeycomp(key(p), key(ptr)) < 0) q = p, p = p->next;
  if (qkeycomp(key(p), key(ptr)) == 0) {
    t = qui->qask(qasks::replace);
    if (t == 1) std::memcpy(p->lname, ptr->lname, RECLEN);
    q_result = {t == 1 ? qres::replaced : qres::kept, 0};
    CURR = p;
    qfree(ptr);
    return 0;
  }
  q->next = ptr, ptr->prev = q;
  ptr->next = p, p->prev = ptr;
  return 0;
}

// Links p in after the last record.
static void append(addrrec *p) {
  p->next = nullptr;
  p->prev = TAIL;
  if (TAIL)
    TAIL->next = p;
  else
    HEAD = p;
  TAIL = p;
}

// Appends one stored record, all 120 bytes as they are, at the end of the list.
void qload(const char *buff) {
  addrrec *p = qalloc();
  if (!p) {
    load_fail_sw = 1;
    q_result = {qres::no_space, 0};
    return;
  }
  std::memcpy(p->lname, buff, RECLEN);
  append(p);
  q_result = {qres::ok, 0};
}

int qremove(addrrec *entry) {
  addrrec *before = entry->prev, *after = entry->next;
  if (!before && !after) {
    HEAD = TAIL = nullptr;
  } else if (!before) {
    HEAD = after, after->prev = nullptr;
  } else if (!after) {
    before->next = nullptr, TAIL = before;
  } else {
    before->next = after, after->prev = before;
  }
  qfree(entry);
  return 0;
}

// Clears the bytes up to the first NUL.
void qclrbuf(char *buff) { std::memset(buff, 0, std::strlen(buff)); }

// Copies at most width characters of a field; a NUL in it ends the copy and the rest of
// the width becomes NUL. No terminator is added.
void qfieldcpy(char *to, const char *field, int width) {
  int i = 0;
  for (; i < width && field[i]; ++i) to[i] = field[i];
  for (; i < width; ++i) to[i] = 0;
}

// The terminal went away or the program was told to end: unsaved changes go to a copy
// (beside the data file, or in the user's fallback place), never over the data file or
// an earlier copy. Nothing is asked or shown.
void save_on_hangup() {
  if (change_sw != 1) return;
  pc::harderr(nullptr);  // nobody is there to read a retry message
  pc::FILE *output = pc::fopen(database, "p");
  if (!output) return;
  for (addrrec *p = HEAD; p; p = p->next) pc::fwrite(p->lname, RECLEN, 1, output);
  pc::fclose(output);
}

// The word for a copy of the data file that waits for the user; ok when none waits.
static qres kept_copy() {
  switch (pc::fkept(database)) {
    case 0: return qres::ok;
    case 2: return qres::recover;
    default: return qres::unsaved;
  }
}

// No data file to read (e: why not): a missing one is an empty list, or the word of a
// copy that waits; one that is there but could not be opened is never saved over.
static void load_none(int e) {
  if (e != ENOENT) load_fail_sw = 1;  // it exists: never save over what was not read
  const qres kept = kept_copy();
  if (e != ENOENT) tell(qres::read_fail, e);
  else tell(kept != qres::ok ? kept : qres::empty);
}

// The file's records into the list, each read straight into its slot; one that finds no
// slot is read aside and dropped, as qload drops it. True when one was dropped.
static bool load_records(pc::FILE *input) {
  bool dropped = false;
  addrrec *p = slot();
  while (pc::fread(p ? p->lname : buffer, RECLEN, 1, input) == 1) {
    if (p) {
      slot_used();
      append(p);
    } else {
      qui->qtell(qres::no_space);
      load_fail_sw = 1;
      dropped = true;
    }
    p = slot();
  }
  if (p) qfree(p);
  return dropped;
}

// What the load came to, once read. Without the lock the start says so once (the saves
// still check for changes); after a kept copy's word, as the second.
static void loaded(bool read_error, int read_errno, bool dropped) {
  qres kept = qres::ok;
  q_then = qres::ok;
  if (pc::fin_use()) tell(qres::in_use);
  else if (read_error) tell(qres::read_fail, read_errno);
  else if ((kept = kept_copy()) != qres::ok) tell(kept), q_then = pc::fno_lock() ? qres::no_lock : qres::ok;
  else if (pc::fno_lock()) tell(qres::no_lock);
  else if (dropped) q_result = {qres::no_space, 0};
}

// Reads the data file into the list, in file order, whole records only.
void dbase_load() {
  q_then = qres::ok;
  qorigins_for(database);
  pc::FILE *input = pc::fopen(database, "r");
  if (!input) return load_none(errno);
  pc::slab_expect(slots, static_cast<std::size_t>(pc::fsize(input) / RECLEN));
  qui->qtell(qres::loading);
  qui->dbase_name();
  const bool dropped = load_records(input);
  const bool read_error = pc::ferror(input) != 0;
  const int read_errno = read_error ? errno : 0;
  if (read_error) load_fail_sw = 1;
  pc::fclose(input);
  qjournal_mark();
  tell(qres::ok);
  loaded(read_error, read_errno, dropped);
}

// The data file is no longer what this program read or saved: 1 when the user wants it
// saved over all the same, with the save's turn taken again. A file another program holds
// open is never saved over. No other program's save waits on the question: the turn is
// given back meanwhile, and a file changed again since is asked about again.
static int save_anyway() {
  if (pc::fheld(database)) {
    tell(qres::in_use);
    return 0;
  }
  pc::fsave_end();
  pc::faccept(database);
  t = qui->qask(qasks::save_anyway);
  if (t != 1) {
    tell(qres::changed);
    return 0;
  }
  if (pc::fsave_begin(database) != 0) {
    tell(qres::in_use);
    return 0;
  }
  return 1;
}

static void not_saved(int e) {
  if (e == EWOULDBLOCK) tell(qres::in_use);
  else tell(qres::disk_error, e);
}

// The check and the write, in the save's turn.
static int save_turn() {
  while (pc::fchanged(database))
    if (!save_anyway()) return 0;
  for (;;) {
    pc::FILE *output = pc::fopen(database, "w");
    if (!output) {
      not_saved(errno);
      return 0;
    }
    qui->qtell(qres::saving);
    for (addrrec *p = HEAD; p; p = p->next) pc::fwrite(p->lname, RECLEN, 1, output);
    if (pc::fclose(output) == 0) break;
    if (errno != EEXIST) {
      not_saved(errno);
      return 0;
    }
    if (!save_anyway()) return 0;  // a new file that another program made meanwhile
  }
  qjournal_saved();
  tell(qres::ok);
  return 1;
}

// Writes the whole list to the data file; the old file stays as it was unless every
// record reached the disk. 1 when saved.
int save_to_disk() {
  if (load_fail_sw) {
    tell(qres::disk_error);
    return 0;
  }
  if (pc::fin_use()) {  // another program has it open: its saves would be undone
    tell(qres::in_use);
    return 0;
  }
  if (pc::fsave_begin(database) != 0) {  // another program's save kept the file past the wait
    tell(qres::in_use);
    return 0;
  }
  const int saved = save_turn();
  pc::fsave_end();
  return saved;
}
