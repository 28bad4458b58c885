// Many new records into the sorted list at once: sorted once by the key rule, then merged
// into the list in one walk. The list, the current record, the questions about existing
// keys (asked in the order the records were given) and what their answers do are exactly
// what qinsert gives when it is called for one record after another. Besides the records
// it takes 16 bytes for each of them, so that a million come in with little more memory
// than their own.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "store.h"
#include "store_ui.h"

namespace {

const char *key(const addrrec *p) { return p->lname; }

// A key as four numbers (bytes 0-7, 8-15, 16-23 and 24 of it), with a to z as A to Z and
// nothing from the first NUL on: compared in turn they order the records as qkeycomp
// orders their keys.
struct key_parts {
  std::uint64_t part[4];
};
static_assert(KEYLEN <= 32 && KEYLEN > 24, "a key is four numbers");

key_parts key_number(const char *k) {
  key_parts e;
  int len = 8;
  for (int i = 0; i < 3; ++i) e.part[i] = len == 8 ? __builtin_bswap64(qkeyword(k + 8 * i, len)) : 0;
  std::uint64_t last = 0;
  for (int i = 24; i < KEYLEN && len == 8; ++i) {
    unsigned c = static_cast<unsigned char>(k[i]);
    if (c == 0) break;
    last = last << 8 | (c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  e.part[3] = last;
  return e;
}


// A new record for the sort: its key's first twelve bytes as numbers, whether anything
// follows them, and its place in the order given. Only keys alike that far that go on are
// told apart by their records.
constexpr std::uint32_t MORE = 0x80000000u;
struct entry {
  std::uint64_t head;
  std::uint32_t mid;
  std::uint32_t tail;  // MORE when the key goes on after twelve bytes; the place below it
};
static_assert(sizeof(entry) == 16, "an entry is two words");

entry entry_of(const char *k, long place) {
  const key_parts p = key_number(k);
  const bool more = (p.part[1] & 0xFFFFFFFFu) || p.part[2] || p.part[3];
  return entry{p.part[0], std::uint32_t(p.part[1] >> 32), (more ? MORE : 0) | std::uint32_t(place)};
}

std::size_t place_of(const entry &e) { return e.tail & ~MORE; }

// a's key against b's (their records at recs): below 0, 0 or above 0.
int key_order(const entry &a, const entry &b, addrrec *const *recs) {
  if (a.head != b.head) return a.head < b.head ? -1 : 1;
  if (a.mid != b.mid) return a.mid < b.mid ? -1 : 1;
  if ((a.tail & MORE) != (b.tail & MORE)) return (a.tail & MORE) < (b.tail & MORE) ? -1 : 1;
  if (!(a.tail & MORE)) return 0;
  return qkeycomp_from(key(recs[place_of(a)]), key(recs[place_of(b)]), 12);  // the first twelve alike
}

// The rest of a key that goes on after its first twelve bytes, as two numbers (bytes 12-19
// and 20 to the end) that compare as qkeycomp compares the rest.
struct rest_entry {
  std::uint64_t part[2];
  std::uint32_t tail;
};

rest_entry rest_of(const char *k, std::uint32_t tail) {
  static_assert(KEYLEN > 20 && KEYLEN <= 28, "the rest is two numbers");
  rest_entry e{{0, 0}, tail};
  int len = 8;
  e.part[0] = __builtin_bswap64(qkeyword(k + 12, len));
  if (len == 8) e.part[1] = __builtin_bswap64(qkeyword(k + 20, len)) >> (8 * (28 - KEYLEN)) << (8 * (28 - KEYLEN));
  return e;
}

// Sorted by key and, among equal keys, in the order given: first on the numbers alone (the
// tail's place is below its mark), then each run of entries alike that far whose keys go on
// by the rest of their keys, read from the records once, near together.
void sort_entries(std::vector<entry> &sorted, addrrec *const *recs) {
  std::sort(sorted.begin(), sorted.end(), [](const entry &a, const entry &b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.mid != b.mid) return a.mid < b.mid;
    return a.tail < b.tail;
  });
  std::vector<rest_entry> run;
  for (std::size_t a = 0, b; a < sorted.size(); a = b) {
    for (b = a + 1; b < sorted.size() && sorted[b].head == sorted[a].head && sorted[b].mid == sorted[a].mid &&
                    (sorted[b].tail & MORE) == (sorted[a].tail & MORE);)
      ++b;
    if (b - a < 2 || !(sorted[a].tail & MORE)) continue;
    run.clear();
    for (std::size_t j = a; j < b; ++j) run.push_back(rest_of(key(recs[place_of(sorted[j])]), sorted[j].tail));
    std::sort(run.begin(), run.end(), [](const rest_entry &x, const rest_entry &y) {
      if (x.part[0] != y.part[0]) return x.part[0] < y.part[0];
      if (x.part[1] != y.part[1]) return x.part[1] < y.part[1];
      return x.tail < y.tail;
    });
    for (std::size_t j = a; j < b; ++j) sorted[j].tail = run[j - a].tail;
  }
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
  t = qui->qask(qasks::replace);
  if (t == 1) std::memcpy(old->lname, r->lname, RECLEN);
  CURR = old;
  return t == 1 ? qres::replaced : qres::kept;
}

// The records one after another as qinsert takes them: in a list made out of order each
// place depends on all that came before.
void one_by_one(addrrec **recs, long n, qres *result) {
  for (long i = 0; i < n; ++i) {
    addrrec *old = place_one(recs[i]);
    result[i] = old ? met(old, recs[i]) : qres::ok;
  }
}

// Whether every record of the list has a key not smaller than the one before it.
bool list_in_order() {
  if (!HEAD) return true;
  key_parts here = key_number(key(HEAD));
  for (addrrec *p = HEAD->next; p; p = p->next) {
    const key_parts next = key_number(key(p));
    if (std::lexicographical_compare(next.part, next.part + 4, here.part, here.part + 4)) return false;
    here = next;
  }
  return true;
}

}  // namespace

unsigned long long qkeyword(const char *p, int &len) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  const std::uint64_t zero = (x - ones) & ~x & highs;  // its lowest bit marks the first NUL
  len = zero ? __builtin_ctzll(zero) / 8 : 8;
  const std::uint64_t low7 = x & ~highs;
  const std::uint64_t lower = ((low7 + (0x80 - 'a') * ones) ^ (low7 + (0x80 - 'z' - 1) * ones)) & ~x & highs;
  x -= lower >> 2;  // 0x80 >> 2: the 0x20 between a letter's two cases
  return len == 8 ? x : x & ((std::uint64_t(1) << (8 * len)) - 1);
}

// Sorted by key and, among equal keys, in the order given, the new records meet the list
// in one walk: the first of each key is linked in before the first record of the list
// whose key is not smaller (new records go in only before the walk's record, so the walk
// sees the list as it was), unless that record has the key; every other one of the key
// meets that record, as qinsert's walk from the head meets it. Which record each of those
// meets waits in its own link, unused while it is out of the list, until the questions are
// asked in the order given.
void qmerge(addrrec **recs, long n, qres *result) {
  if (n <= 0) return;
  if (n >= long(MORE) || !list_in_order()) return one_by_one(recs, n, result);
  std::vector<entry> sorted(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) sorted[std::size_t(i)] = entry_of(key(recs[i]), i);
  sort_entries(sorted, recs);
  addrrec *p = HEAD, *into = nullptr;
  for (std::size_t j = 0; j < sorted.size(); ++j) {
    if (j + 16 < sorted.size()) __builtin_prefetch(recs[place_of(sorted[j + 16])], 1);
    const std::size_t i = place_of(sorted[j]);
    result[i] = qres::ok;
    if (j > 0 && key_order(sorted[j - 1], sorted[j], recs) == 0) {
      recs[i]->next = into, result[i] = qres::kept;  // meets into: asked below
      continue;
    }
    const char *k = key(recs[i]);
    while (p && qkeycomp(key(p), k) < 0) p = p->next;
    if (p && qkeycomp(key(p), k) == 0) {
      into = p, recs[i]->next = into, result[i] = qres::kept;
    } else {
      into = recs[i];
      link_before(into, p);
    }
  }
  for (long i = 0; i < n; ++i) {
    if (result[i] == qres::ok) continue;
    addrrec *old = recs[i]->next;
    recs[i]->next = nullptr;
    result[i] = met(old, recs[i]);
  }
}
