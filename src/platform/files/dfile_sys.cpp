// The table of the data file service's system calls: each starts as the plain call.
#include "platform/files/dfile_sys.h"

#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc::dfio::sys {

namespace {

#define DFIO_FIRST(name, result, params, args) \
  result first_##name params { return ::name args; }
DFIO_SYSCALLS(DFIO_FIRST)
DFIO_OPENS(DFIO_FIRST)
#undef DFIO_FIRST

}  // namespace

#define DFIO_ENTRY(call, result, params, args) \
  {.name = #call, .current = reinterpret_cast<fn>(first_##call), .first = reinterpret_cast<fn>(first_##call)},
entry table[count] = {DFIO_SYSCALLS(DFIO_ENTRY) DFIO_OPENS(DFIO_ENTRY)};
#undef DFIO_ENTRY

[[noreturn]] void empty_slot(id which) {
  std::fprintf(stderr, "internal error: the system call %s has no function\n", table[which].name);
  std::abort();
}

bool set(const char *name, fn f) {
  for (auto &e : table)
    if (!std::strcmp(e.name, name)) return e.current = f ? f : e.first, true;
  return false;
}

void reset() {
  for (auto &e : table) e.current = e.first;
}

int above_std(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int e = errno;
  close(fd);
  errno = e;
  return moved;
}

}  // namespace pc::dfio::sys
