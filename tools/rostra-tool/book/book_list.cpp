// The data file's name, the list as the tool walks and fills it (each record in list order,
// the list's key order, an import's records merged in, a sync's records put back in the
// order it gives) and saved, with what the save came to.
#include <cstdio>
#include <cstring>
#include <vector>

#include "book/book.h"
#include "platform/files/dfile.h"
#include "store.h"

const char *book_name() { return database; }
void book_set_name(const std::string &name) { std::snprintf(database, sizeof database, "%s", name.c_str()); }

// A record's 120 bytes begin its list entry (lname is the entry's first member).
static const addrrec *entry_of(const char *rec) { return reinterpret_cast<const addrrec *>(rec); }

const char *book_first() { return HEAD ? HEAD->lname : nullptr; }
const char *book_next(const char *rec) {
  const addrrec *next = entry_of(rec)->next;
  return next ? next->lname : nullptr;
}

int book_key_compare(const char *a, const char *b) { return qkeycomp(a, b); }
unsigned long long book_key_word(const char *p, int &len) { return qkeyword(p, len); }

addrrec *book_alloc() { return qalloc(); }
void book_free(addrrec *p) { qfree(p); }

void book_merge(addrrec **recs, long n, book_merged *what) {
  std::vector<qres> result(std::size_t(n > 0 ? n : 0));
  qmerge(recs, n, result.data());
  for (long i = 0; i < n; ++i)
    what[i] = result[std::size_t(i)] == qres::ok         ? book_merged::added
              : result[std::size_t(i)] == qres::replaced ? book_merged::replaced
                                                         : book_merged::kept;
}

void book_clear() {
  while (HEAD) qremove(HEAD);
}

bool book_append(const char *rec, long place) {
  qload(rec);
  if (q_result.what == qres::no_space) return false;
  qset_origin(TAIL, place);
  return true;
}

bool book_unlocked() { return pc::fno_lock(); }
bool book_in_use() { return pc::fin_use(); }

// The store's word for a refused or failed save (q_result), as the command line gives it.
book_outcome book_save() {
  change_sw = 1;
  if (save_to_disk()) return change_sw = 0, book_outcome{};
  const qresult q = q_result;
  book_outcome o{false, book_refusal::failed, std::string(database) + " "};
  if (q.what == qres::in_use) o.refused = book_refusal::in_use, o.why += "is in use by another program";
  else if (q.what == qres::changed) o.refused = book_refusal::changed, o.why += "was changed by another program meanwhile";
  else o.why += std::string("could not be written") + (q.err ? std::string(" (") + std::strerror(q.err) + ")" : "");
  return o;
}
