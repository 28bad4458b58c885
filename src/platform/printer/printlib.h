// The printing libraries (cairo and fontconfig for a PDF, libcups for the destination) are
// opened when a print job first needs them, not when the program starts: loading them
// costs more than the rest of the start-up, and most runs print nothing. Each user declares
// the functions it calls as pointers of the functions' own names and types, so that its
// calls read as plain calls.
#pragma once

namespace pc::printlib {

struct symbol {
  void **fn;         // where the function's address goes
  const char *name;  // its name in the library
};

// Opens the library by its soname and looks up each symbol. False when the library or
// any of the functions is missing; the pointers are then left as they were.
bool load(const char *soname, const symbol *symbols, int count);

}  // namespace pc::printlib

// A pointer named and typed as the library's function f, and its entry in a table.
#define PRINTLIB_POINTER(f) decltype(&::f) f = nullptr;
#define PRINTLIB_SYMBOL(f) {reinterpret_cast<void **>(&f), #f},
