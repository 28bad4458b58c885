// The system calls of the data file service, in one table: each entry its name, the function
// called now and the one it starts with. Every call of the service goes through it, so a
// test can put a failing stand-in in place of any of them by name (and put it back).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace pc::dfio::sys {

// name, result, parameters, arguments
#define DFIO_SYSCALLS(X)                                                                                    \
  X(close, int, (int fd), (fd))                                                                             \
  X(read, ssize_t, (int fd, void *p, std::size_t n), (fd, p, n))                                            \
  X(pread, ssize_t, (int fd, void *p, std::size_t n, off_t at), (fd, p, n, at))                             \
  X(write, ssize_t, (int fd, const void *p, std::size_t n), (fd, p, n))                                     \
  X(pwrite, ssize_t, (int fd, const void *p, std::size_t n, off_t at), (fd, p, n, at))                      \
  X(fsync, int, (int fd), (fd))                                                                             \
  X(syncfs, int, (int fd), (fd))                                                                            \
  X(ftruncate, int, (int fd, off_t size), (fd, size))                                                       \
  X(fallocate, int, (int fd, int how, off_t at, off_t size), (fd, how, at, size))                           \
  X(lseek, off_t, (int fd, off_t at, int whence), (fd, at, whence))                                         \
  X(fstat, int, (int fd, struct stat *st), (fd, st))                                                        \
  X(fstatat, int, (int dirfd, const char *path, struct stat *st, int flags), (dirfd, path, st, flags))      \
  X(stat, int, (const char *path, struct stat *st), (path, st))                                             \
  X(lstat, int, (const char *path, struct stat *st), (path, st))                                            \
  X(fcntl, int, (int fd, int cmd, int arg), (fd, cmd, arg))                                                 \
  X(flock, int, (int fd, int how), (fd, how))                                                               \
  X(fchown, int, (int fd, uid_t uid, gid_t gid), (fd, uid, gid))                                            \
  X(fchmod, int, (int fd, mode_t mode), (fd, mode))                                                         \
  X(access, int, (const char *path, int how), (path, how))                                                  \
  X(readlink, ssize_t, (const char *path, char *out, std::size_t n), (path, out, n))                        \
  X(rename, int, (const char *from, const char *to), (from, to))                                            \
  X(renameat2, int, (int fromdir, const char *from, int todir, const char *to, unsigned flags),             \
    (fromdir, from, todir, to, flags))                                                                      \
  X(link, int, (const char *from, const char *to), (from, to))                                              \
  X(unlink, int, (const char *path), (path))                                                                \
  X(unlinkat, int, (int dirfd, const char *path, int flags), (dirfd, path, flags))                          \
  X(mkdir, int, (const char *path, mode_t mode), (path, mode))                                              \
  X(mkdtemp, char *, (char *pattern), (pattern))                                                            \
  X(rmdir, int, (const char *path), (path))                                                                 \
  X(kill, int, (pid_t pid, int sig), (pid, sig))
// The two that make descriptors; their callers below keep descriptors 0 to 2 free.
#define DFIO_OPENS(X)                                                                                       \
  X(open, int, (const char *path, int flags, mode_t mode), (path, flags, mode))                             \
  X(openat, int, (int dirfd, const char *path, int flags, mode_t mode), (dirfd, path, flags, mode))

using fn = void (*)();
struct entry {
  const char *name;
  fn current;
  const fn first;
};

#define DFIO_ID(name, result, params, args) name##_id,
enum id { DFIO_SYSCALLS(DFIO_ID) DFIO_OPENS(DFIO_ID) count };
#undef DFIO_ID

extern entry table[count];

// The stand-in for the call of that name (null: the one it starts with); false for no such
// call. reset puts every call back.
bool set(const char *name, fn f);
void reset();

// The function in the slot of call which; a debug build stops, naming the call, at a slot
// emptied by a stray write into the table (set never leaves one empty).
[[noreturn]] void empty_slot(id which);
template <class F>
F *slot(id which) {
#ifndef NDEBUG
  if (!table[which].current) empty_slot(which);
#endif
  return reinterpret_cast<F *>(table[which].current);
}

#define DFIO_CALL(name, result, params, args) \
  inline result name params { return slot<result params>(name##_id) args; }
DFIO_SYSCALLS(DFIO_CALL)
#undef DFIO_CALL

// A data file never gets the standard input, output or error: a descriptor there, left free
// by whoever started this program, moves above them, so that no stray message or read of
// those streams touches the file.
int above_std(int fd);
inline int open(const char *path, int flags, mode_t mode = 0) {
  return above_std(slot<int(const char *, int, mode_t)>(open_id)(path, flags, mode));
}
inline int openat(int dirfd, const char *path, int flags, mode_t mode = 0) {
  return above_std(slot<int(int, const char *, int, mode_t)>(openat_id)(dirfd, path, flags, mode));
}

}  // namespace pc::dfio::sys
