// Many new records into the sorted list at once: sorted once by the key rule, then merged
// into the list in one walk. The list, the current record, the questions about existing
// keys (asked in the order the records were given) and what their answers do are exactly
// what qinsert gives when it is called for one record after another.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "store.h"
#include "store_ui.h"

namespace {

const char *key(const addrrec *p) { return p->lname; }

// qkeycomp's sign. Neighbours in the list share their start (a surname): eight bytes the
// same in both, none of them NUL, are the same in the key rule too and are passed at once.
int keycmp(const char *a, const char *b) {
  int i = 0;
  for (; i + 8 <= KEYLEN; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8), std::memcpy(&y, b + i, 8);
    if (x != y) break;
    if ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) return 0;  // a NUL: the keys end equal
  }
  for (; i < KEYLEN; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

// A key as four numbers (bytes 0-7, 8-15, 16-23 and 24 of it), with a to z as A to Z and
// nothing from the first NUL on: compared in turn they order keys as qkeycomp does, with
// no record read, which a sort of many records would otherwise do at every step.
struct keynum {
  std::uint64_t part[4];
};
keynum key_number(const char *k) {
  keynum n{};
  bool ended = false;
  for (int i = 0; i < KEYLEN; ++i) {
    unsigned c = static_cast<unsigned char>(k[i]);
    if (c == 0) ended = true;
    if (ended) c = 0;
    else if (c >= 'a' && c <= 'z') c -= 32;
    n.part[i / 8] = n.part[i / 8] << 8 | c;
  }
  return n;
}
static_assert(KEYLEN <= 32 && KEYLEN > 24, "a key is four numbers");

int compare(const keynum &a, const keynum &b) {
  for (int i = 0; i < 4; ++i)
    if (a.part[i] != b.part[i]) return a.part[i] < b.part[i] ? -1 : 1;
  return 0;
}

struct entry {
  keynum key;
  addrrec *rec;
  long place;  // in the order given: the first of equal keys comes first
};

bool before(const entry &a, const entry &b) {
  int c = compare(a.key, b.key);
  return c != 0 ? c < 0 : a.place < b.place;
}

bool list_in_order() {
  for (addrrec *p = HEAD; p && p->next; p = p->next)
    if (keycmp(key(p), key(p->next)) > 0) return false;
  return true;
}

// Links r in before p, or after the last record when p is null.
void link_before(addrrec *r, addrrec *p) {
  r->next = p;
  r->prev = p ? p->prev : TAIL;
  if (r->prev) r->prev->next = r;
  else HEAD = r;
  if (p) p->prev = r;
  else TAIL = r;
}

// The record r meets in the list; r is linked in (and null given) when it meets none.
// Where qinsert puts it: before the head when the head's key is greater, after the last
// record when its key is smaller, otherwise before the first record of the list whose key
// is not smaller (or onto it when equal). In an ordered list that is its sorted place.
addrrec *place_one(addrrec *r) {
  const char *k = key(r);
  if (!HEAD || qkeycomp(key(HEAD), k) > 0) return link_before(r, HEAD), nullptr;
  if (qkeycomp(key(TAIL), k) < 0) return link_before(r, nullptr), nullptr;
  addrrec *p = HEAD;
  while (qkeycomp(key(p), k) < 0) p = p->next;
  if (qkeycomp(key(p), k) == 0) return p;
  return link_before(r, p), nullptr;
}

// The question about an existing key, and what the answer does, as qinsert asks it.
qres met(addrrec *old, const addrrec *r) {
  t = qask(qasks::replace);
  if (t == 1) std::memcpy(old->lname, r->lname, RECLEN);
  CURR = old;
  return t == 1 ? qres::replaced : qres::kept;
}

}  // namespace

void qmerge(addrrec **recs, long n, qres *result) {
  if (n <= 0) return;
  if (!list_in_order()) {  // made elsewhere: each place depends on all that came before
    for (long i = 0; i < n; ++i) {
      addrrec *old = place_one(recs[i]);
      result[i] = old ? met(old, recs[i]) : qres::ok;
    }
    return;
  }
  std::vector<entry> sorted(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) sorted[std::size_t(i)] = {key_number(key(recs[i])), recs[i], i};
  std::sort(sorted.begin(), sorted.end(), before);
  // Each run of equal keys: its first record (in the order given) is linked in unless the
  // list has the key already; every other one meets that record or the list's first of
  // the key, as qinsert's walk from the head meets it.
  std::vector<addrrec *> meets(static_cast<std::size_t>(n), nullptr);
  addrrec *p = HEAD;
  for (std::size_t a = 0; a < sorted.size();) {
    std::size_t b = a + 1;
    const char *k = key(sorted[a].rec);
    while (b < sorted.size() && compare(sorted[b].key, sorted[a].key) == 0) ++b;
    while (p && keycmp(key(p), k) < 0) p = p->next;
    addrrec *into;
    std::size_t others = a;
    if (p && qkeycomp(key(p), k) == 0) {
      into = p;
    } else {
      into = sorted[a].rec;
      link_before(into, p);
      others = a + 1;
    }
    for (std::size_t j = others; j < b; ++j) meets[std::size_t(sorted[j].place)] = into;
    a = b;
  }
  for (long i = 0; i < n; ++i) {
    addrrec *old = meets[std::size_t(i)];
    result[i] = old ? met(old, recs[i]) : qres::ok;
  }
}
