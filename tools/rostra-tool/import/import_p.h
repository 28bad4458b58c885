// What the import's files share (import/): the names an import has taken so far
// (import_names.cpp), and the data file of the run (import.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout.h"

// The names table, for the question each new card or row asks: is its name (case ignored,
// as the list compares names) one that came in already, and from which record. Its table,
// its filter and the names waiting for it, the one value the import's names are
// (import_names.cpp).
struct names_slot {
  std::uint32_t tag = 0;
  std::uint32_t at = 0;  // the record's index + 1; 0: a free slot
};
// The key looked up last and what came of it: a record is checked and then kept, and each
// time looked up, so the second finds it here.
struct names_lookup {
  char key[KEYLEN];
  std::uint32_t hash = 0;
  long found = -1;
  std::size_t added = 0;  // valid while no name was added since
  bool valid = false;
};
struct names_table {
  std::vector<names_slot> table;
  std::vector<std::uint64_t> seen;  // the filter: a bit for each hash a name was added with
  std::size_t in_table = 0;
  std::vector<names_slot> waiting;  // added, in the filter, not yet in the table
  const char *(*key_at)(const void *keys, std::size_t) = nullptr;  // the key of the record added as an index
  const void *keys = nullptr;
  names_lookup last;
  std::size_t added = 0;
};
// Empties the table and gives its memory back. key_at(keys, i) gives the key of the record
// added as index i; both stay the same for the run.
void names_reset(names_table &t, const char *(*key_at)(const void *keys, std::size_t), const void *keys);
// The index of the record taken under the key; -1 when there is none.
long names_find(names_table &t, const char *key);
// The record index, whose key names_find has just not found, is taken under it.
void names_add(names_table &t, const char *key, std::size_t index);

// The data file of an import, loaded with its lock into the list (must_exist: a missing file
// is an error, else an empty list), and saved with the programs' safe save: false, with the
// message given, when it cannot be read or the save was refused or failed.
bool import_load_book(bool must_exist);
bool import_save_book();
