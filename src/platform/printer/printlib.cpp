// Opening a printing library when it is first needed.
#include "platform/printer/printlib.h"

#include <dlfcn.h>

#include <vector>

namespace pc::printlib {

// All the functions are looked up before any pointer is set: a library of another version
// that lacks one leaves its user with none.
bool load(const char *soname, const symbol *symbols, int count) {
  void *lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  std::vector<void *> found(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    if (!(found[static_cast<std::size_t>(i)] = ::dlsym(lib, symbols[i].name))) {
      ::dlclose(lib);
      return false;
    }
  for (int i = 0; i < count; ++i) *symbols[i].fn = found[static_cast<std::size_t>(i)];
  return true;  // the library stays open for the rest of the run
}

}  // namespace pc::printlib
