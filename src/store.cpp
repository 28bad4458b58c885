// The record store: the sorted list of address records in memory, its key rule, and the
// data file that keeps it between runs. It shows and asks through store_ui.h only, so the
// screen programs and the companion tool share it.
#include "store.h"

#include <cerrno>
#include <cstring>

#include "platform/files/dfile.h"
#include "platform/machine/dos.h"
#include "platform/machine/heap.h"
#include "msg_texts.h"
#include "store_ui.h"

addrrec *HEAD, *TAIL, *CURR;
int change_sw, load_fail_sw, t;
char database[41] = "rostra.dbf";
char buffer[257];
long qalloc_limit = -1;

// Records live in fixed-size slots; a released one is the next one given out.
static pc::slab slots{sizeof(addrrec)};

// A slot for a record, without a word to the user; null when there is none.
static addrrec *slot() {
  if (qalloc_limit == 0) return nullptr;
  return static_cast<addrrec *>(pc::slab_take(slots));
}

// A slot from slot() now holds a record: it counts against the tests' limit.
static void slot_used() {
  if (qalloc_limit > 0) --qalloc_limit;
}

addrrec *qalloc() {
  addrrec *p = slot();
  if (!p) {
    qmsg(msg_no_space);
    return nullptr;
  }
  slot_used();
  return p;
}

void qfree(addrrec *p) { pc::slab_give(slots, p); }

// Compares two 25-character keys with a to z taken as A to Z: negative, 0 or positive.
int qkeycomp(const char *lp, const char *lq) {
  for (int i = 0; i < KEYLEN; ++i) {
    int a = static_cast<unsigned char>(lp[i]), b = static_cast<unsigned char>(lq[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return a - b;
    if (a == 0) return 0;
  }
  return 0;
}

static const char *key(const addrrec *p) { return p->lname; }

// Links a new record in at its sorted place; an existing key is asked about instead.
int qinsert(addrrec *ptr) {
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
    t = getfield(msg_ins_fail);
    if (t == 1) std::memcpy(p->lname, ptr->lname, RECLEN);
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
    return;
  }
  std::memcpy(p->lname, buff, RECLEN);
  append(p);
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

// The message for a copy of the data file that waits for the user, or null.
static const char *kept_message() {
  switch (pc::fkept(database)) {
    case 0: return nullptr;
    case 2: return msg_recover;
    default: return msg_unsaved;
  }
}

// Reads the data file into the list, in file order, whole records only.
void dbase_load() {
  pc::FILE *input = pc::fopen(database, "r");
  if (!input) {
    const bool missing = errno == ENOENT;
    if (!missing) load_fail_sw = 1;  // it exists: never save over what was not read
    const char *kept = kept_message();
    qmsg(!missing ? msg_read_fail : kept ? kept : msg_empty_file);
    return;
  }
  pc::slab_expect(slots, static_cast<std::size_t>(pc::fsize(input) / RECLEN));
  qmsg(msg_loading);
  dbase_name();
  // Each record is read straight into its slot; one that finds no slot is read aside and
  // dropped, as qload drops it.
  addrrec *p = slot();
  while (pc::fread(p ? p->lname : buffer, RECLEN, 1, input) == 1) {
    if (p) {
      slot_used();
      append(p);
    } else {
      qmsg(msg_no_space);
      load_fail_sw = 1;
    }
    p = slot();
  }
  if (p) qfree(p);
  const bool read_error = pc::ferror(input) != 0;
  if (read_error) load_fail_sw = 1;
  pc::fclose(input);
  qmsg(msg_clear);
  const char *kept = nullptr;
  if (pc::fin_use()) qmsg(msg_in_use);
  else if (read_error) qmsg(msg_read_fail);
  else if ((kept = kept_message())) qmsg(kept);
  else if (pc::fno_lock()) qmsg(msg_no_lock);  // said once: the saves still check for changes
}

// The data file is no longer what this program read or saved: 1 when the user wants it
// saved over all the same. A file another program holds open is never saved over.
static int save_anyway() {
  if (pc::fheld(database)) {
    qmsg(msg_in_use);
    return 0;
  }
  t = getfield(msg_save_anyway);
  if (t != 1) qmsg(msg_changed);
  return t;
}

static void not_saved(int e) { qmsg(e == EWOULDBLOCK ? msg_in_use : msg_check_disk); }

// Writes the whole list to the data file; the old file stays as it was unless every
// record reached the disk. 1 when saved.
int save_to_disk() {
  if (load_fail_sw) {
    qmsg(msg_check_disk);
    return 0;
  }
  if (pc::fin_use()) {  // another program has it open: its saves would be undone
    qmsg(msg_in_use);
    return 0;
  }
  if (pc::fchanged(database) && !save_anyway()) return 0;
  for (;;) {
    pc::FILE *output = pc::fopen(database, "w");
    if (!output) {
      not_saved(errno);
      return 0;
    }
    qmsg(msg_saving_file);
    for (addrrec *p = HEAD; p; p = p->next) pc::fwrite(p->lname, RECLEN, 1, output);
    if (pc::fclose(output) == 0) break;
    if (errno != EEXIST) {
      not_saved(errno);
      return 0;
    }
    if (!save_anyway()) return 0;  // a new file that another program made meanwhile
  }
  qmsg(msg_clear);
  return 1;
}
