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
std::vector<slot> table;
std::vector<std::uint64_t> seen;  // the filter: a bit for each hash a name was added with
std::size_t in_table = 0;
std::vector<slot> waiting;  // added, in the filter, not yet in the table
constexpr std::size_t WAIT = 64;
const char *(*key_of_index)(std::size_t) = nullptr;

// The key looked up last and what came of it: a record is checked and then kept, and each
// time looked up, so the second finds it here.
struct lookup {
  char key[KEYLEN];
  std::uint32_t hash = 0;
  long found = -1;
  std::size_t added = 0;  // valid while no name was added since
  bool valid = false;
};
lookup last;
std::size_t added = 0;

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

std::size_t seen_bit(std::uint32_t h) { return h & (seen.size() * 64 - 1); }
bool was_seen(std::uint32_t h) { return seen[seen_bit(h) / 64] >> seen_bit(h) % 64 & 1; }
void mark_seen(std::uint32_t h) { seen[seen_bit(h) / 64] |= std::uint64_t(1) << seen_bit(h) % 64; }

void put(const slot &s) {
  const std::size_t mask = table.size() - 1;
  std::size_t i = s.tag & mask;
  while (table[i].at) i = (i + 1) & mask;
  table[i] = s;
}

// The waiting names into the table, which stays at most half full (the keys all differ);
// grown, it gets a filter of its size, made again from its slots.
void settle() {
  if (waiting.empty()) return;
  if ((in_table + waiting.size()) * 2 > table.size()) {
    std::vector<slot> old(table.size() * 2);
    old.swap(table);
    for (const slot &o : old)
      if (o.at) put(o);
    for (const slot &w : waiting) put(w);
    seen.assign(table.size() / 8, 0);
    for (const slot &s : table)
      if (s.at) mark_seen(s.tag);
  } else {
    for (const slot &w : waiting) __builtin_prefetch(&table[w.tag & (table.size() - 1)], 1);
    for (const slot &w : waiting) put(w);
  }
  in_table += waiting.size();
  waiting.clear();
}

long probe(const char *k, std::uint32_t h) {
  const std::size_t mask = table.size() - 1;
  for (std::size_t i = h & mask; table[i].at; i = (i + 1) & mask)
    if (table[i].tag == h && book_key_compare(key_of_index(table[i].at - 1), k) == 0) return long(table[i].at) - 1;
  return -1;
}

}  // namespace

void names_reset(const char *(*key_of)(std::size_t)) {
  std::vector<slot>(1024).swap(table);  // the memory of a large table back, not only emptied
  std::vector<std::uint64_t>(table.size() / 8).swap(seen);
  waiting.clear();
  in_table = added = 0;
  last = lookup();
  key_of_index = key_of;
}

long names_find(const char *k) {
  if (last.valid && last.added == added && std::memcmp(last.key, k, KEYLEN) == 0) return last.found;
  const std::uint32_t h = key_hash(k);
  long found = -1;
  if (was_seen(h)) {
    settle();
    found = probe(k, h);
  }
  std::memcpy(last.key, k, KEYLEN);
  last.hash = h, last.found = found, last.added = added, last.valid = true;
  return found;
}

void names_add(const char *k, std::size_t index) {
  const bool known = last.valid && last.added == added && std::memcmp(last.key, k, KEYLEN) == 0;
  const std::uint32_t h = known ? last.hash : key_hash(k);
  mark_seen(h);
  waiting.push_back(slot{h, std::uint32_t(index + 1)});
  ++added;
  if (waiting.size() >= WAIT) settle();
}
