// Reading beside the data file's streams: a regular file opened, read whole up to a limit,
// read at an offset, a descriptor as a stdio stream, and a directory listed, each through the service's table of system calls, so that a test
// reaches them as it reaches the saves.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"

namespace pc::dfio {

// A name that is not a regular file gives EISDIR, as a read of a directory would: the
// callers' messages name it so.
int open_regular(int dirfd, const std::string &name, bool follow, struct stat &st) {
  int fd = sys::openat(dirfd, name.c_str(), O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW | O_NONBLOCK));
  if (fd < 0) return -1;
  if (sys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  sys::close(fd);
  errno = EISDIR;
  return -1;
}

long read_some(int fd, void *p, std::size_t n) {
  for (;;) {
    ssize_t got = sys::read(fd, p, n);
    if (got >= 0 || errno != EINTR) return long(got);
  }
}

bool rewind_fd(int fd) { return sys::lseek(fd, 0, SEEK_SET) == 0; }

long read_at(int fd, void *p, std::size_t n, long long at) {
  for (;;) {
    ssize_t got = sys::pread(fd, p, n, off_t(at));
    if (got >= 0 || errno != EINTR) return long(got);
  }
}

// The stream's calls. The C library takes a write that falls short for a failed one, so a
// write goes on until all of it is written.
namespace {
int fd_of(void *cookie) { return int(reinterpret_cast<std::intptr_t>(cookie)); }
ssize_t stream_read(void *cookie, char *p, std::size_t n) { return read_some(fd_of(cookie), p, n); }
ssize_t stream_write(void *cookie, const char *p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = sys::write(fd_of(cookie), p + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done ? ssize_t(done) : -1;
    done += std::size_t(put);
  }
  return ssize_t(done);
}
int stream_seek(void *cookie, off64_t *at, int whence) {
  off_t to = sys::lseek(fd_of(cookie), off_t(*at), whence);
  if (to < 0) return -1;
  *at = to;
  return 0;
}
int stream_close(void *cookie) { return sys::close(fd_of(cookie)); }
}  // namespace

std::FILE *stream_of(int fd, const char *mode) {
  const cookie_io_functions_t calls = {stream_read, stream_write, stream_seek, stream_close};
  return ::fopencookie(reinterpret_cast<void *>(std::intptr_t(fd)), mode, calls);
}

// A missing name, or a link, is no regular file either; a file that grows past the limit
// while it is read is too large as one that was so from the start.
got read_regular(int dirfd, const std::string &name, std::size_t limit, std::string &out, struct stat &st) {
  out.clear();
  int fd = open_regular(dirfd, name, false, st);
  if (fd < 0) return errno == EISDIR || errno == ELOOP || errno == ENOENT ? got::not_regular : got::failed;
  auto done = [&](got g) {
    int e = errno;
    sys::close(fd);
    errno = e;
    return g;
  };
  if (std::size_t(st.st_size) > limit) return done(got::too_large);
  out.reserve(std::size_t(st.st_size));
  char block[16384];
  for (;;) {
    long n = read_some(fd, block, sizeof block);
    if (n <= 0) return done(n == 0 ? got::whole : got::failed);
    if (out.size() + std::size_t(n) > limit) return done(got::too_large);
    out.append(block, std::size_t(n));
  }
}

bool list_entries(int at, const std::string &dir, entry_fn each, void *ctx) {
  const char *name = dir.empty() ? "." : dir.c_str();
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = at == AT_FDCWD ? sys::open(name, flags) : sys::openat(at, name, flags);
  if (fd < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR *)> d(::fdopendir(fd), ::closedir);  // closed however the walk ends
  if (!d) {
    int e = errno;
    sys::close(fd);
    errno = e;
    return false;
  }
  while (struct dirent *e = ::readdir(d.get()))
    if (each(ctx, ::dirfd(d.get()), std::string(e->d_name))) break;
  return true;
}

}  // namespace pc::dfio
