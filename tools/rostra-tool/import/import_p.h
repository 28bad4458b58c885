// What the import's files share (import/): the names an import has taken so far
// (import_names.cpp), and the data file of the run (import.cpp).
#pragma once
#include <cstddef>

// The names table, for the question each new card or row asks: is its name (case ignored,
// as the list compares names) one that came in already, and from which record.
// Empties the table and gives its memory back. key_at(i) gives the key of the record added
// as index i; it stays the same for the run.
void names_reset(const char *(*key_at)(std::size_t));
// The index of the record taken under the key; -1 when there is none.
long names_find(const char *key);
// The record index, whose key names_find has just not found, is taken under it.
void names_add(const char *key, std::size_t index);

// The data file of an import, loaded with its lock into the list (must_exist: a missing file
// is an error, else an empty list), and saved with the programs' safe save: false, with the
// message given, when it cannot be read or the save was refused or failed.
bool import_load_book(bool must_exist);
bool import_save_book();
