// The names an import has taken so far, for the question each new card or row asks: is
// its name (case ignored, as the list compares names) one that came in already, and from
// which record.
#pragma once
#include <cstddef>

// Empties the table and gives its memory back. key_of(i) gives the key of the record added as index i; it stays
// the same for the run.
void names_reset(const char *(*key_of)(std::size_t));
// The index of the record taken under the key; -1 when there is none.
long names_find(const char *key);
// The record index, whose key names_find has just not found, is taken under it.
void names_add(const char *key, std::size_t index);
