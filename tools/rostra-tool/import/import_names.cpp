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

constexpr std::size_t WAIT = 64;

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

std::size_t seen_bit(const names_table &t, std::uint32_t h) { return h & (t.seen.size() * 64 - 1); }
bool was_seen(const names_table &t, std::uint32_t h) { return t.seen[seen_bit(t, h) / 64] >> seen_bit(t, h) % 64 & 1; }
void mark_seen(names_table &t, std::uint32_t h) { t.seen[seen_bit(t, h) / 64] |= std::uint64_t(1) << seen_bit(t, h) % 64; }

void put(names_table &t, const names_slot &s) {
  const std::size_t mask = t.table.size() - 1;
  std::size_t i = s.tag & mask;
  while (t.table[i].at) i = (i + 1) & mask;
  t.table[i] = s;
}

// The waiting names into the table, which stays at most half full (the keys all differ);
// grown, it gets a filter of its size, made again from its slots.
void settle(names_table &t) {
  if (t.waiting.empty()) return;
  if ((t.in_table + t.waiting.size()) * 2 > t.table.size()) {
    std::vector<names_slot> old(t.table.size() * 2);
    old.swap(t.table);
    for (const names_slot &o : old)
      if (o.at) put(t, o);
    for (const names_slot &w : t.waiting) put(t, w);
    t.seen.assign(t.table.size() / 8, 0);
    for (const names_slot &s : t.table)
      if (s.at) mark_seen(t, s.tag);
  } else {
    for (const names_slot &w : t.waiting) __builtin_prefetch(&t.table[w.tag & (t.table.size() - 1)], 1);
    for (const names_slot &w : t.waiting) put(t, w);
  }
  t.in_table += t.waiting.size();
  t.waiting.clear();
}

long probe(const names_table &t, const char *k, std::uint32_t h) {
  const std::size_t mask = t.table.size() - 1;
  for (std::size_t i = h & mask; t.table[i].at; i = (i + 1) & mask)
    if (t.table[i].tag == h && book_key_compare(t.key_at(t.keys, t.table[i].at - 1), k) == 0)
      return long(t.table[i].at) - 1;
  return -1;
}

}  // namespace

void names_reset(names_table &t, const char *(*key_at)(const void *, std::size_t), const void *keys) {
  std::vector<names_slot>(1024).swap(t.table);  // the memory of a large table back, not only emptied
  std::vector<std::uint64_t>(t.table.size() / 8).swap(t.seen);
  t.waiting.clear();
  t.in_table = t.added = 0;
  t.last = names_lookup();
  t.key_at = key_at, t.keys = keys;
}

long names_find(names_table &t, const char *k) {
  if (t.last.valid && t.last.added == t.added && std::memcmp(t.last.key, k, KEYLEN) == 0) return t.last.found;
  const std::uint32_t h = key_hash(k);
  long found = -1;
  if (was_seen(t, h)) {
    settle(t);
    found = probe(t, k, h);
  }
  std::memcpy(t.last.key, k, KEYLEN);
  t.last.hash = h, t.last.found = found, t.last.added = t.added, t.last.valid = true;
  return found;
}

void names_add(names_table &t, const char *k, std::size_t index) {
  const bool known = t.last.valid && t.last.added == t.added && std::memcmp(t.last.key, k, KEYLEN) == 0;
  const std::uint32_t h = known ? t.last.hash : key_hash(k);
  mark_seen(t, h);
  t.waiting.push_back(names_slot{h, std::uint32_t(index + 1)});
  ++t.added;
  if (t.waiting.size() >= WAIT) settle(t);
}
