// The names an import has taken: an open-addressing table of record indexes, each beside
// its key's 32-bit hash (which also gives its place), so that a probe seldom reads a
// record and growing reads none. Before it stands a filter of eight bits a slot: most names
// are new, and the filter (2 MB at a million names) says so from the cache where a probe
// of the table (16 MB) would wait for memory. New names wait in a short list and go into
// the table together, their slots fetched ahead, or as soon as the filter cannot tell.
// Hashed on the key as the list compares it: a-z as A-Z, nothing after a NUL.
#include "import/import_p.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "book/book.h"
#include "layout.h"

namespace {

struct slot {
  std::uint32_t tag = 0;
  std::uint32_t at = 0;  // the record's index + 1; 0: a free slot
};
constexpr std::size_t WAIT = 64;

// The key looked up last and what came of it: a record is checked and then kept, and each
// time looked up, so the second finds it here.
struct lookup {
  char key[KEYLEN];
  std::uint32_t hash = 0;
  long found = -1;
  std::size_t added = 0;  // valid while no name was added since
  bool valid = false;
};
// The table, its filter and the names waiting for it: the one value the import's names are.
struct names_table {
  std::vector<slot> table;
  std::vector<std::uint64_t> seen;  // the filter: a bit for each hash a name was added with
  std::size_t in_table = 0;
  std::vector<slot> waiting;  // added, in the filter, not yet in the table
  const char *(*key_at)(std::size_t) = nullptr;  // the key of the record added as an index
  lookup last;
  std::size_t added = 0;
} names;

std::uint32_t key_hash(const char *k) {
  static_assert(KEYLEN > 24 && KEYLEN <= 32, "a key is three words and a part");
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  int len = 8;
  for (int i = 0; i < 3 && len == 8; ++i) {
    const std::uint64_t w = book_key_word(k + 8 * i, len);
    h = (h ^ w) * 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
  }
  for (int i = 24; i < KEYLEN && len == 8; ++i) {
    unsigned c = static_cast<unsigned char>(k[i]);
    if (!c) break;
    if (c >= 'a' && c <= 'z') c -= 32;
    h = (h ^ c) * 0xD6E8FEB86659FD93ull;
  }
  h ^= h >> 29;
  return std::uint32_t(h ^ h >> 32);
}

std::size_t seen_bit(std::uint32_t h) { return h & (names.seen.size() * 64 - 1); }
bool was_seen(std::uint32_t h) { return names.seen[seen_bit(h) / 64] >> seen_bit(h) % 64 & 1; }
void mark_seen(std::uint32_t h) { names.seen[seen_bit(h) / 64] |= std::uint64_t(1) << seen_bit(h) % 64; }

void put(const slot &s) {
  const std::size_t mask = names.table.size() - 1;
  std::size_t i = s.tag & mask;
  while (names.table[i].at) i = (i + 1) & mask;
  names.table[i] = s;
}

// The waiting names into the table, which stays at most half full (the keys all differ);
// grown, it gets a filter of its size, made again from its slots.
void settle() {
  if (names.waiting.empty()) return;
  if ((names.in_table + names.waiting.size()) * 2 > names.table.size()) {
    std::vector<slot> old(names.table.size() * 2);
    old.swap(names.table);
    for (const slot &o : old)
      if (o.at) put(o);
    for (const slot &w : names.waiting) put(w);
    names.seen.assign(names.table.size() / 8, 0);
    for (const slot &s : names.table)
      if (s.at) mark_seen(s.tag);
  } else {
    for (const slot &w : names.waiting) __builtin_prefetch(&names.table[w.tag & (names.table.size() - 1)], 1);
    for (const slot &w : names.waiting) put(w);
  }
  names.in_table += names.waiting.size();
  names.waiting.clear();
}

long probe(const char *k, std::uint32_t h) {
  const std::size_t mask = names.table.size() - 1;
  for (std::size_t i = h & mask; names.table[i].at; i = (i + 1) & mask)
    if (names.table[i].tag == h && book_key_compare(names.key_at(names.table[i].at - 1), k) == 0)
      return long(names.table[i].at) - 1;
  return -1;
}

}  // namespace

void names_reset(const char *(*key_at)(std::size_t)) {
  std::vector<slot>(1024).swap(names.table);  // the memory of a large table back, not only emptied
  std::vector<std::uint64_t>(names.table.size() / 8).swap(names.seen);
  names.waiting.clear();
  names.in_table = names.added = 0;
  names.last = lookup();
  names.key_at = key_at;
}

long names_find(const char *k) {
  if (names.last.valid && names.last.added == names.added && std::memcmp(names.last.key, k, KEYLEN) == 0) return names.last.found;
  const std::uint32_t h = key_hash(k);
  long found = -1;
  if (was_seen(h)) {
    settle();
    found = probe(k, h);
  }
  std::memcpy(names.last.key, k, KEYLEN);
  names.last.hash = h, names.last.found = found, names.last.added = names.added, names.last.valid = true;
  return found;
}

void names_add(const char *k, std::size_t index) {
  const bool known = names.last.valid && names.last.added == names.added && std::memcmp(names.last.key, k, KEYLEN) == 0;
  const std::uint32_t h = known ? names.last.hash : key_hash(k);
  mark_seen(h);
  names.waiting.push_back(slot{h, std::uint32_t(index + 1)});
  ++names.added;
  if (names.waiting.size() >= WAIT) settle();
}
