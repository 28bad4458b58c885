// Reading beside the data file's streams: a regular file opened, read whole up to a limit,
// and a directory listed, each through the service's table of system calls, so that a test
// reaches them as it reaches the saves.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

bool list_entries(const std::string &dir, entry_fn each, void *ctx) {
  int fd = sys::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
