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

// A key as four numbers (bytes 0-7, 8-15, 16-23 and 24 of it), with a to z as A to Z and
// nothing from the first NUL on, and the record's place in the order given beside the last
// byte: compared in turn they order the records as qkeycomp orders their keys, the first
// given of equal keys first, with no record read, which a sort of many records would
// otherwise do at every step.
struct entry {
  std::uint64_t part[4];
  addrrec *rec;
};
static_assert(KEYLEN <= 32 && KEYLEN > 24, "a key is four numbers");

void key_number(entry &e, const char *k, long place) {
  int len = 8;
  for (int i = 0; i < 3; ++i) e.part[i] = len == 8 ? __builtin_bswap64(qkeyword(k + 8 * i, len)) : 0;
  std::uint64_t last = 0;
  for (int i = 24; i < KEYLEN && len == 8; ++i) {
    unsigned c = static_cast<unsigned char>(k[i]);
    if (c == 0) break;
    last = last << 8 | (c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  e.part[3] = last << 32 | std::uint64_t(place);
}

bool before(const entry &a, const entry &b) {
  if (a.part[0] != b.part[0]) return a.part[0] < b.part[0];
  if (a.part[1] != b.part[1]) return a.part[1] < b.part[1];
  if (a.part[2] != b.part[2]) return a.part[2] < b.part[2];
  return a.part[3] < b.part[3];
}

bool same_key(const entry &a, const entry &b) {
  return a.part[0] == b.part[0] && a.part[1] == b.part[1] && a.part[2] == b.part[2] && a.part[3] >> 32 == b.part[3] >> 32;
}

// a's key is smaller than b's.
bool key_before(const entry &a, const entry &b) {
  if (a.part[0] != b.part[0]) return a.part[0] < b.part[0];
  if (a.part[1] != b.part[1]) return a.part[1] < b.part[1];
  if (a.part[2] != b.part[2]) return a.part[2] < b.part[2];
  return a.part[3] >> 32 < b.part[3] >> 32;
}

std::size_t place_of(const entry &e) { return std::size_t(e.part[3] & 0xFFFFFFFFu); }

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

// The records one after another as qinsert takes them: in a list made out of order each
// place depends on all that came before.
void one_by_one(addrrec **recs, long n, qres *result) {
  for (long i = 0; i < n; ++i) {
    addrrec *old = place_one(recs[i]);
    result[i] = old ? met(old, recs[i]) : qres::ok;
  }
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

void qmerge(addrrec **recs, long n, qres *result) {
  if (n <= 0) return;
  if (n > long(UINT32_MAX)) return one_by_one(recs, n, result);  // more than the places hold
  std::vector<entry> sorted(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    key_number(sorted[std::size_t(i)], key(recs[i]), i);
    sorted[std::size_t(i)].rec = recs[i];
  }
  std::sort(sorted.begin(), sorted.end(), [](const entry &a, const entry &b) { return before(a, b); });
  // Each run of equal keys (its first record the first given) meets the first record of
  // the list whose key is not smaller, or the end: found in one walk of the list that also
  // makes sure the list is in order, before anything is linked in.
  std::vector<std::size_t> runs;
  for (std::size_t a = 0; a < sorted.size(); ++a)
    if (a == 0 || !same_key(sorted[a - 1], sorted[a])) runs.push_back(a);
  std::vector<addrrec *> at(runs.size(), nullptr);
  std::size_t run = 0;
  entry here{}, next{};
  if (HEAD) key_number(here, key(HEAD), 0);
  for (addrrec *p = HEAD; p; p = p->next) {
    while (run < runs.size() && !key_before(here, sorted[runs[run]])) at[run++] = p;
    if (!p->next) break;
    key_number(next, key(p->next), 0);
    if (key_before(next, here)) return one_by_one(recs, n, result);
    here = next;
  }
  // The first of a run is linked in unless the list has its key already; every other one
  // meets that record or the list's first of the key, as qinsert's walk from the head
  // meets it.
  std::vector<addrrec *> meets(static_cast<std::size_t>(n), nullptr);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t a = runs[i], b = i + 1 < runs.size() ? runs[i + 1] : sorted.size();
    if (i + 16 < runs.size()) __builtin_prefetch(sorted[runs[i + 16]].rec, 1);
    addrrec *p = at[i], *into;
    std::size_t others = a;
    if (p && qkeycomp(key(p), key(sorted[a].rec)) == 0) {
      into = p;
    } else {
      into = sorted[a].rec;
      link_before(into, p);
      others = a + 1;
    }
    for (std::size_t j = others; j < b; ++j) meets[place_of(sorted[j])] = into;
  }
  for (long i = 0; i < n; ++i) {
    addrrec *old = meets[std::size_t(i)];
    result[i] = old ? met(old, recs[i]) : qres::ok;
  }
}
