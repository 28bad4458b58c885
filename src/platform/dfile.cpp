// Data file streams: binary reads in large blocks, and the safe save that writes a new file
// beside the old one and renames it into place on close. The retry of disk errors that may
// pass goes through the critical-error handler; the messages are the program's business.
#include "dfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "backend.h"
#include "keyboard.h"

namespace pc {

int (*io_fault)(io_op op) = nullptr;

// Stream buffers start on a page: the kernel copies whole pages into and out of them
// several times faster than into a buffer that starts a few bytes into one.
struct page_free {
  void operator()(unsigned char *p) const { std::free(p); }
};
constexpr std::size_t page = 4096;

struct FILE {
  int fd = -1;
  bool writing = false;
  bool keeper = false;  // write: a private copy ("p"), not the data file: no lock, 0600
  bool error = false;  // ferror; for a write stream also "fclose must fail"
  bool eof = false;
  int first_errno = 0;
  std::unique_ptr<unsigned char[], page_free> buf;
  std::size_t pos = 0;  // read: next byte in buf
  std::size_t len = 0;  // read: bytes in buf; write: bytes waiting to be written
  long long size = 0;   // read: the file's length when it was opened
  std::string target;   // write: the file that fclose puts in place
  std::string temp;     // write: the new file beside it; empty when writing in place
};

namespace {

// What the data file was when this program last read or saved it.
struct identity {
  bool known = false, exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
};
identity last;
int lock_fd = -1;  // holds the lock on the data file for the run
bool locked_out = false;

identity identify(const struct stat &st) {
  identity id;
  id.known = id.exists = true;
  id.dev = st.st_dev, id.ino = st.st_ino, id.size = st.st_size, id.mtime = st.st_mtim;
  return id;
}

// Keeps fd's file locked from now on, in place of the file locked before.
void hold_lock(int fd) {
  if (lock_fd >= 0) ::close(lock_fd);
  lock_fd = fd;
}

// A 100,000-record file is 12 MB: a dozen reads. Writes go out in 64 KiB pieces.
constexpr std::size_t read_block = std::size_t(1) << 20;
constexpr std::size_t write_block = std::size_t(1) << 16;
constexpr int max_retries = 15;

// Errors that may clear by themselves; everything else is final at once.
bool may_pass(int e) { return e == EINTR || e == EAGAIN || e == EWOULDBLOCK || e == EBUSY; }

// After a failure with e: shows it to the critical-error handler (which waits) and says
// whether to try again. At most max_retries times; an Esc typed meanwhile gives up.
bool try_again(int e, int &tries) {
  if (!may_pass(e) || tries >= max_retries) return false;
  ++tries;
  if (raise_critical(e, 0) != 1) return false;
  return !kbd::take_esc();
}

// Runs one system call under the retry rule. call(fault) returns -1 with errno set on
// failure; fault is the test hook's answer (-1 asks a write to fall short).
template <class Call>
long attempt(io_op kind, Call call) {
  for (int tries = 0;;) {
    int fault = io_fault ? io_fault(kind) : 0;
    long r;
    if (fault > 0) {
      errno = fault;
      r = -1;
    } else {
      r = call(fault);
    }
    if (r >= 0) return r;
    int e = errno;
    if (!try_again(e, tries)) {
      errno = e;
      return -1;
    }
  }
}

int not_a_file(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

void fail(FILE *f, int e) {
  if (!f->error) f->first_errno = e;
  f->error = true;
}

FILE *make_stream(int fd, bool writing, std::size_t block) {
  auto *f = new (std::nothrow) FILE;
  if (f) f->buf.reset(static_cast<unsigned char *>(std::aligned_alloc(page, block)));
  if (!f || !f->buf) {
    delete f;
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = fd;
  f->writing = writing;
  return f;
}

// "r": only a regular file. O_NONBLOCK keeps a FIFO that slipped in after the stat from
// blocking the open; the fstat then refuses it.
FILE *open_read(const char *name) {
  struct stat st;
  if (::stat(name, &st) != 0) {
    if (errno == ENOENT) last = identity{true, false};
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = not_a_file(st.st_mode);
    return nullptr;
  }
  int fd = int(attempt(io_op::open, [&](int) { return long(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)); }));
  if (fd < 0) return nullptr;
  int e = 0;
  if (::fstat(fd, &st) != 0) e = errno;
  else if (!S_ISREG(st.st_mode)) e = not_a_file(st.st_mode);
  FILE *f = e ? nullptr : make_stream(fd, false, read_block);
  if (!f) {
    if (!e) e = errno;
    ::close(fd);
    errno = e;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  last = identify(st);
  f->size = st.st_size;
  int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (keep >= 0 && ::flock(keep, LOCK_EX | LOCK_NB) == 0) {
    hold_lock(keep);
  } else {
    if (keep >= 0) ::close(keep);
    locked_out = true;
  }
  return f;
}

std::string dir_prefix(const std::string &path) {  // "a/b/c" -> "a/b/", "c" -> ""
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name stands for, with symbolic links at its end followed: a save replaces
// the link's target and the link stays.
bool resolve_links(const std::string &name, std::string &out) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      out = path;  // a new file, or a link that points nowhere yet
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = path;
      return true;
    }
    char link[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = '\0';
    path = link[0] == '/' ? std::string(link) : dir_prefix(path) + link;
  }
  errno = ELOOP;
  return false;
}

mode_t current_umask() {  // the only way to read it; no other thread creates files
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// A new file beside target, named after it, with the old file's owner and mode (or those
// of a newly created file). Sets temp; -1 with errno when the directory refuses it.
int create_beside(const std::string &target, const struct stat *old, bool keeper, std::string &temp) {
  std::string dir = dir_prefix(target);
  std::string base = target.substr(dir.size()).substr(0, 200);  // stays under NAME_MAX
  std::string name;
  int fd = int(attempt(io_op::open, [&](int) {
    name = dir + "." + base + ".XXXXXX";
    return long(::mkostemp(&name[0], O_CLOEXEC));
  }));
  if (fd < 0) return -1;
  mode_t mode = keeper ? 0600 : 0666 & ~current_umask();
  if (old && !keeper) {
    // Owner first: changing it may clear set-id bits that the mode then puts back.
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) (void)!::fchown(fd, uid_t(-1), old->st_gid);
    mode = old->st_mode & 07777;
  }
  if (::fchmod(fd, mode) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = e;
    return -1;
  }
  (void)::flock(fd, LOCK_EX | LOCK_NB);  // nobody else knows this file yet
  temp = name;
  return fd;
}

// The fallback where the directory takes no new file: the old file itself, emptied.
int open_in_place(const std::string &target) {
  int fd = int(attempt(io_op::open, [&](int) { return long(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); }));
  if (fd < 0) return -1;
  struct stat st;
  int e = 0;
  if (::fstat(fd, &st) != 0) e = errno;
  else if (!S_ISREG(st.st_mode)) e = not_a_file(st.st_mode);
  else if (::ftruncate(fd, 0) != 0) e = errno;
  if (e) {
    ::close(fd);
    errno = e;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// "w": the target must be a regular file or not exist yet. A file without write permission
// is refused as the old stdio open refused it, although the new file would not need it.
FILE *open_write(const char *name, bool keeper) {
  std::string target;
  if (!*name) {
    errno = ENOENT;
    return nullptr;
  }
  if (!resolve_links(name, target)) return nullptr;
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return nullptr;
  if (exists && !S_ISREG(st.st_mode)) {
    errno = not_a_file(st.st_mode);
    return nullptr;
  }
  if (target.back() == '/') {
    errno = EISDIR;
    return nullptr;
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) return nullptr;
  std::string temp;
  int fd = create_beside(target, exists ? &st : nullptr, keeper, temp);
  if (fd < 0 && exists && !keeper && (errno == EACCES || errno == EPERM)) fd = open_in_place(target);
  if (fd < 0) return nullptr;
  FILE *f = make_stream(fd, true, write_block);
  if (!f) {
    ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    errno = ENOMEM;
    return nullptr;
  }
  f->target = target;
  f->temp = temp;
  f->keeper = keeper;
  return f;
}

// Reads the next block; false at the end of the data or after an error (ferror set).
bool refill(FILE *f) {
  if (f->eof || f->error) return false;
  backend::busy();
  long r = attempt(io_op::read, [&](int) { return long(::read(f->fd, f->buf.get(), read_block)); });
  if (r < 0) {
    fail(f, errno);
    return false;
  }
  if (r == 0) {
    f->eof = true;
    return false;
  }
  f->pos = 0;
  f->len = std::size_t(r);
  return true;
}

// Writes all n bytes, going on after short writes; a write that makes no progress at all
// is a full disk. False with errno on failure.
bool write_all(int fd, const unsigned char *p, std::size_t n) {
  while (n > 0) {
    long r = attempt(io_op::write, [&](int fault) {
      std::size_t k = fault < 0 ? n / 2 : n;  // the test hook's short write
      return k ? long(::write(fd, p, k)) : 0L;
    });
    if (r < 0) return false;
    if (r == 0) {
      errno = ENOSPC;
      return false;
    }
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

bool flush(FILE *f) {
  backend::busy();
  std::size_t n = f->len;
  f->len = 0;
  if (n && !write_all(f->fd, f->buf.get(), n)) fail(f, errno);
  return !f->error;
}

// Best effort: the new file is complete and on the disk; this makes its name durable too.
void sync_dir(const std::string &target) {
  std::string dir = dir_prefix(target);
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The end of a save: everything written, on the disk, closed, then the new file renamed
// over the old one. Any failure before the rename removes the new file.
int close_write(FILE *f) {
  if (!f->error) flush(f);
  if (!f->error && attempt(io_op::fsync, [&](int) { return long(::fsync(f->fd)); }) != 0) fail(f, errno);
  // Never retried: on Linux the descriptor is gone whatever close reports.
  struct stat st;
  bool have_stat = !f->error && ::fstat(f->fd, &st) == 0;
  // The new file's descriptor keeps the lock, so no other program can take the file
  // between its rename and our next save.
  int keep = f->error ? -1 : ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  int fault = io_fault ? io_fault(io_op::close) : 0;
  if (::close(f->fd) != 0) fail(f, errno);
  if (fault > 0) fail(f, fault);
  if (!f->temp.empty()) {
    if (!f->error && attempt(io_op::rename, [&](int) { return long(::rename(f->temp.c_str(), f->target.c_str())); }) != 0)
      fail(f, errno);
    if (f->error) ::unlink(f->temp.c_str());
    else sync_dir(f->target);
  }
  if (f->error || f->keeper) {
    if (keep >= 0) ::close(keep);
    return f->error ? -1 : 0;
  }
  if (have_stat) last = identify(st);
  if (keep >= 0 && f->temp.empty() && lock_fd >= 0)
    ::close(keep);  // written in place: the lock held already covers it
  else if (keep >= 0)
    hold_lock(keep);
  return 0;
}

// Whole items only: how many of n fit into the bytes that can be moved.
std::size_t items(std::size_t size, std::size_t n) { return n > SIZE_MAX / size ? SIZE_MAX / size : n; }

}  // namespace

FILE *fopen(const char *name, const char *mode) {
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  if (!std::strcmp(mode, "r") || !std::strcmp(mode, "rb")) return open_read(name);
  if (!std::strcmp(mode, "w") || !std::strcmp(mode, "wb")) return open_write(name, false);
  if (!std::strcmp(mode, "p")) return open_write(name, true);
  errno = EINVAL;
  return nullptr;
}

std::size_t fread(void *buf, std::size_t size, std::size_t n, FILE *f) {
  if (!f || size == 0 || n == 0) return 0;
  if (f->writing) {
    fail(f, EBADF);
    return 0;
  }
  auto *out = static_cast<unsigned char *>(buf);
  std::size_t want = items(size, n) * size, got = 0;
  while (got < want) {
    if (f->pos == f->len && !refill(f)) break;
    std::size_t k = std::min(want - got, f->len - f->pos);
    std::memcpy(out + got, f->buf.get() + f->pos, k);
    f->pos += k;
    got += k;
  }
  return got / size;
}

std::size_t fwrite(const void *buf, std::size_t size, std::size_t n, FILE *f) {
  if (!f || size == 0 || n == 0) return 0;
  if (!f->writing) {
    fail(f, EBADF);
    return 0;
  }
  if (f->error) return 0;
  auto *in = static_cast<const unsigned char *>(buf);
  std::size_t want = items(size, n) * size, done = 0;
  while (done < want) {
    if (f->len == write_block && !flush(f)) break;
    std::size_t k = std::min(want - done, write_block - f->len);
    std::memcpy(f->buf.get() + f->len, in + done, k);
    f->len += k;
    done += k;
  }
  return done / size;
}

int fin_use() { return locked_out ? 1 : 0; }

int fchanged(const char *name) {
  if (!last.known) return 0;
  struct stat st;
  if (::stat(name, &st) != 0) return last.exists || errno != ENOENT ? 1 : 0;
  identity now = identify(st);
  return !last.exists || now.dev != last.dev || now.ino != last.ino || now.size != last.size ||
                 now.mtime.tv_sec != last.mtime.tv_sec || now.mtime.tv_nsec != last.mtime.tv_nsec
             ? 1
             : 0;
}

void frelease() {
  hold_lock(-1);
  last = identity{};
  locked_out = false;
}

long long fsize(FILE *f) { return f ? f->size : 0; }

int ferror(FILE *f) { return f && f->error ? 1 : 0; }

int fclose(FILE *f) {
  if (!f) {
    errno = EINVAL;
    return -1;
  }
  int r;
  if (f->writing) {
    r = close_write(f);
  } else {
    int fault = io_fault ? io_fault(io_op::close) : 0;
    r = ::close(f->fd) == 0 && fault <= 0 ? 0 : -1;
    if (fault > 0) f->first_errno = fault;
    else if (r) f->first_errno = errno;
  }
  int e = f->first_errno;
  delete f;
  if (r) errno = e ? e : EIO;
  return r;
}

}  // namespace pc
