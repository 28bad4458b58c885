// Data file streams: binary reads in large blocks, and the safe save that writes a new file
// beside the old one and renames it into place on close (or, where the directory takes no
// new file, writes it in place after a recovery copy). The lock and the identity of the
// data file are dfile_lock.cpp's; the messages are the program's.
#include "platform/files/dfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/machine/backend_ops.h"
#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"

namespace pc {

using namespace dfio;

// read; save: a new file beside the old one; in_place: the old file overwritten; copy: a
// hang-up copy. The last two collect the whole content and write it on close.
enum class kind { read, save, in_place, copy };

// Stream buffers start on a page: the kernel copies whole pages into and out of them
// several times faster than into a buffer that starts a few bytes into one.
struct page_free {
  void operator()(unsigned char *p) const { std::free(p); }
};
constexpr std::size_t page = 4096;

struct FILE {
  int fd = -1;
  kind how = kind::read;
  bool error = false;  // ferror; for a write stream also "fclose must fail"
  bool eof = false;
  int first_errno = 0;
  std::unique_ptr<unsigned char[], page_free> buf;
  std::size_t pos = 0;  // read: next byte in buf
  std::size_t len = 0;  // read: bytes in buf; save: bytes waiting to be written
  long long size = 0;   // read: the file's length when it was opened
  std::string name;     // write: the data file's name as given
  std::string target;   // write: the file that fclose puts in place
  std::string temp;     // save: the new file beside it
  bool fresh = false;   // save: no file was there, and none may appear meanwhile
  int guard = -1;       // write: holds the lock on the file a save replaces, when not ours yet
  std::vector<unsigned char> all;  // in_place, copy: everything written
};

namespace {

// The new file of the save being written, for fdrop_temp (which a signal handler calls:
// plain bytes and a flag, nothing that allocates).
struct temp_note {
  char path[PATH_MAX];                   // the temporary file's name, whole while set
  volatile std::sig_atomic_t set = 0;    // path may be read
} sv;

void note_temp(const std::string &temp) {
  sv.set = 0;
  if (temp.empty() || temp.size() >= sizeof sv.path) return;
  std::memcpy(sv.path, temp.c_str(), temp.size() + 1);
  sv.set = 1;
}

// A 100,000-record file is 12 MB: a dozen reads. Writes go out in 64 KiB pieces.
constexpr std::size_t read_block = std::size_t(1) << 20;
constexpr std::size_t write_block = std::size_t(1) << 16;

int not_a_file(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

void fail(FILE *f, int e) {
  if (!f->error) f->first_errno = e;
  f->error = true;
}

FILE *make_stream(int fd, kind how, std::size_t block) {
  auto *f = new (std::nothrow) FILE;
  if (f) f->buf.reset(static_cast<unsigned char *>(std::aligned_alloc(page, block)));
  if (!f || !f->buf) {
    delete f;
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = fd;
  f->how = how;
  return f;
}

// A read stream on name, only a regular file (st: its status). O_NONBLOCK keeps a FIFO
// that slipped in after the stat from blocking the open; the fstat then refuses it. Null
// with errno when it cannot be read.
FILE *read_stream(const char *name, struct stat &st) {
  if (sys::stat(name, &st) != 0) {
    if (errno == ENOENT) remember_missing();
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = not_a_file(st.st_mode);
    return nullptr;
  }
  int fd = int(attempt(io_op::open, [&](int) { return long(sys::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)); }));
  if (fd < 0) return nullptr;
  int e = 0;
  if (sys::fstat(fd, &st) != 0) e = errno;
  else if (!S_ISREG(st.st_mode)) e = not_a_file(st.st_mode);
  FILE *f = e ? nullptr : make_stream(fd, kind::read, read_block);
  if (!f) {
    if (!e) e = errno;
    sys::close(fd);
    errno = e;
    return nullptr;
  }
  sys::fcntl(fd, F_SETFL, sys::fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
  return f;
}

// The lock on the file open on fd, taken for the run. With it, what interrupted saves left
// goes. A lock that another program holds makes the run read-only; one the file system
// cannot give lets the run go on without it.
void lock_for_run(const char *name, int fd) {
  int keep = sys::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int locked = keep < 0 ? errno : take_lock(keep);
  std::string target;
  if (locked == 0) {
    hold_lock(keep);
    if (resolve_links(name, target)) tidy(name, target, fd);
  } else {
    if (keep >= 0) sys::close(keep);
    // Without the lock nothing is cleared away: another program's save may be running.
    if (locked == EWOULDBLOCK) lost_lock();
    else no_lock();
  }
}

// "r": only a regular file, read with the lock where the file system gives one.
FILE *open_read(const char *name) {
  note_name(name);
  struct stat st;
  FILE *f = read_stream(name, st);
  if (!f) return nullptr;
  remember(st);
  f->size = st.st_size;
  lock_for_run(name, f->fd);
  return f;
}

// A new file beside target with the old file's owner and mode (or those of a newly created
// file). Sets temp; -1 with errno when the directory refuses it.
int create_beside(const std::string &target, const struct stat *old, std::string &temp) {
  std::string name;
  int fd = make_temp(dir_prefix(target), base_name(target), name);
  if (fd < 0) return -1;
  if (give_mode(fd, old) != 0) {
    int e = errno;
    sys::close(fd);
    sys::unlink(name.c_str());
    errno = e;
    return -1;
  }
  temp = name;
  return fd;
}

// The fallback where the directory takes no new file: the old file itself, overwritten on
// close, never emptied first.
int open_in_place(const std::string &target) {
  int fd = int(attempt(io_op::open, [&](int) { return long(sys::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); }));
  if (fd < 0) return -1;
  struct stat st;
  int e = 0;
  if (sys::fstat(fd, &st) != 0) e = errno;
  else if (!S_ISREG(st.st_mode)) e = not_a_file(st.st_mode);
  if (e) {
    sys::close(fd);
    errno = e;
    return -1;
  }
  sys::fcntl(fd, F_SETFL, sys::fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
  return fd;
}

// Where a save of name goes (target: the links resolved) and whether a file is there (st:
// its status). The target must be a regular file or not exist yet. A file without write
// permission is refused as the old stdio open refused it, although the new file would not
// need it. False with errno when it cannot be saved there.
bool save_target(const char *name, std::string &target, struct stat &st, bool &exists) {
  if (!*name) {
    errno = ENOENT;
    return false;
  }
  if (!resolve_links(name, target)) return false;
  exists = sys::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    errno = not_a_file(st.st_mode);
    return false;
  }
  if (target.back() == '/') {
    errno = EISDIR;
    return false;
  }
  return !exists || sys::access(target.c_str(), W_OK) == 0;
}

// A save that got no stream: what it opened is closed and removed again; null with errno.
FILE *save_not_begun(int fd, const std::string &temp, int guard) {
  int e = fd < 0 ? errno : ENOMEM;
  if (fd >= 0) sys::close(fd);
  if (!temp.empty()) sys::unlink(temp.c_str());
  if (guard >= 0) sys::close(guard);
  errno = e;
  return nullptr;
}

// "w": a new file beside the target, put in its place on close; where the directory
// refuses one, the old file overwritten in place.
FILE *open_write(const char *name) {
  std::string target;
  struct stat st;
  bool exists = false;
  if (!save_target(name, target, st, exists)) return nullptr;
  int guard = exists ? lock_for_save(target) : -1;
  if (guard == -2) {
    errno = EWOULDBLOCK;
    return nullptr;
  }
  std::string temp;
  kind how = kind::save;
  int fd = create_beside(target, exists ? &st : nullptr, temp);
  if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) fd = open_in_place(target), how = kind::in_place;
  FILE *f = fd < 0 ? nullptr : make_stream(fd, how, write_block);
  if (!f) return save_not_begun(fd, temp, guard);
  f->name = name;
  f->target = target;
  f->temp = temp;
  f->fresh = !exists;
  f->guard = guard;
  if (how == kind::save) note_temp(temp);
  return f;
}

// "p": everything is collected; the copy is made on close.
FILE *open_copy(const char *name) {
  if (!*name) {
    errno = ENOENT;
    return nullptr;
  }
  FILE *f = make_stream(-1, kind::copy, page);
  if (f) f->name = name;
  return f;
}

// Reads the next block; false at the end of the data or after an error (ferror set).
bool refill(FILE *f) {
  if (f->eof || f->error) return false;
  backend->busy();
  long r = attempt(io_op::read, [&](int) { return long(sys::read(f->fd, f->buf.get(), read_block)); });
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

bool flush(FILE *f) {
  backend->busy();
  std::size_t n = f->len;
  f->len = 0;
  if (n && !write_at(f->fd, f->buf.get(), n, -1)) fail(f, errno);
  return !f->error;
}

// The end of a save beside: everything written, on the disk, closed, then the new file put
// in place. Any failure before that removes the new file.
int close_save(FILE *f) {
  if (!f->error) flush(f);
  if (!f->error && !sync_fd(f->fd)) fail(f, errno);
  // The new file's descriptor keeps the lock, so no other program can take the file
  // between its rename and our next save.
  int keep = f->error ? -1 : sys::fcntl(f->fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (close_fd(f->fd) != 0) fail(f, errno);
  if (!f->error && put_in_place(f->temp, f->target, f->fresh ? put::fresh_or_checked : put::replace) != 0)
    fail(f, errno);
  note_temp("");
  if (f->error) {
    sys::unlink(f->temp.c_str());
    if (keep >= 0) sys::close(keep);
    return -1;
  }
  sync_dir(f->target);
  saved();
  // Taken after the rename, which sets the change time.
  struct stat st;
  if (keep >= 0 ? sys::fstat(keep, &st) == 0 : sys::stat(f->target.c_str(), &st) == 0) remember(st);
  if (keep >= 0) hold_lock(keep);
  return 0;
}

int close_in_place(FILE *f) {
  if (!f->error && save_in_place(f->fd, f->name.c_str(), f->all) != 0) fail(f, errno);
  // Whatever came of it, this program wrote to the file last.
  struct stat st;
  if (sys::fstat(f->fd, &st) == 0) remember(st);
  if (!f->error && f->guard >= 0) hold_lock(f->guard), f->guard = -1;
  if (close_fd(f->fd) != 0) fail(f, errno);
  if (!f->error) saved();
  return f->error ? -1 : 0;
}

int close_copy(FILE *f) {
  std::string placed;
  if (!f->error && write_copy(f->name.c_str(), false, f->all, placed) != 0) fail(f, errno);
  return f->error ? -1 : 0;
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
  if (!std::strcmp(mode, "w") || !std::strcmp(mode, "wb")) return open_write(name);
  if (!std::strcmp(mode, "p")) return open_copy(name);
  errno = EINVAL;
  return nullptr;
}

std::size_t fread(void *buf, std::size_t size, std::size_t n, FILE *f) {
  if (!f || size == 0 || n == 0) return 0;
  if (f->how != kind::read) {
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
  if (f->how == kind::read) {
    fail(f, EBADF);
    return 0;
  }
  if (f->error) return 0;
  auto *in = static_cast<const unsigned char *>(buf);
  std::size_t want = items(size, n) * size, done = 0;
  if (f->how != kind::save) {
    try {
      f->all.insert(f->all.end(), in, in + want);
    } catch (const std::bad_alloc &) {
      fail(f, ENOMEM);
      return 0;
    }
    return n;
  }
  while (done < want) {
    if (f->len == write_block && !flush(f)) break;
    std::size_t k = std::min(want - done, write_block - f->len);
    std::memcpy(f->buf.get() + f->len, in + done, k);
    f->len += k;
    done += k;
  }
  return done / size;
}

long long fsize(FILE *f) { return f ? f->size : 0; }

void fdrop_temp() {
  if (sv.set) (void)sys::unlink(sv.path);
  drop_save_lock();
}

int ferror(FILE *f) { return f && f->error ? 1 : 0; }

int fclose(FILE *f) {
  if (!f) {
    errno = EINVAL;
    return -1;
  }
  int r;
  if (f->how == kind::save) {
    r = close_save(f);
  } else if (f->how == kind::in_place) {
    r = close_in_place(f);
  } else if (f->how == kind::copy) {
    r = close_copy(f);
  } else {
    r = close_fd(f->fd);
    if (r) f->first_errno = errno;
  }
  if (f->guard >= 0) sys::close(f->guard);
  int e = f->first_errno;
  delete f;
  if (r) errno = e ? e : EIO;
  return r;
}

}  // namespace pc
