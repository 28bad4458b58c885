// The system-call layer of the data file service: the bounded retry of disk errors that may
// pass (through the critical-error handler), whole writes, names and links, temporary files
// beside a name, and new names that never replace a file or follow a link.
#include <fcntl.h>
#include <stdio.h>  // RENAME_NOREPLACE
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "platform/machine/backend_ops.h"
#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"
#include "platform/files/writeall.h"

namespace pc {

int (*io_fault)(io_op op) = nullptr;

// Until a program gives its own: none, every error final at once.
constexpr retry_policy no_retries = {.tries = 0, .wait = nullptr};
static retry_policy at_start = no_retries;
static retry_policy retries = no_retries;  // the one in use

void fretry(const retry_policy &policy) { retries = policy; }
void fretry_start(const retry_policy &policy) { at_start = retries = policy; }

void dfile_reset() {
  io_fault = nullptr;
  retries = at_start;
  system_tmp = "/tmp";
  dfio::sys::reset();
  frelease();
}

}  // namespace pc

namespace pc::dfio {

namespace {

constexpr std::size_t max_stem = 200;  // a temporary file's name and the copies' names stay under NAME_MAX
// The mark of the save's own temporary files: twelve random letters and digits and a fixed
// tail that no person would type, so that clearing them away never takes a file of the
// user's that merely looks like one (".book.dbf.backup", ".book.dbf.rostra-backup").
constexpr std::size_t TEMP_RANDOM = 12;
constexpr const char TEMP_TAIL[] = "~rostra-tmp";

// Errors that may clear by themselves (a shortage of descriptors too: another program may
// close some); everything else is final at once.
bool may_pass(int e) {
  return e == EINTR || e == EAGAIN || e == EWOULDBLOCK || e == EBUSY || e == EMFILE || e == ENFILE;
}

std::string temp_stem(const std::string &stem) { return stem.substr(0, max_stem); }

bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The random part of a temporary file's name, from the kernel's generator (or, should it
// fail, from the clock and a counter: the exclusive create still makes the name unique).
// Taken some names at a time: a batch of many card files asks once for a few dozen.
std::string random_part() {
  static const char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local unsigned char pool[TEMP_RANDOM * 32];
  static thread_local std::size_t used = sizeof pool;
  unsigned char r[TEMP_RANDOM];
  if (used == sizeof pool && ::getrandom(pool, sizeof pool, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof pool)) used = 0;
  if (used < sizeof pool) {
    std::memcpy(r, pool + used, sizeof r);
    used += sizeof r;
  } else {
    static unsigned long long n = 0;
    unsigned long long x = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (++n * 0x9E3779B97F4A7C15ull) ^ static_cast<unsigned long long>(::getpid());
    for (auto &b : r) x = x * 6364136223846793005ull + 1442695040888963407ull, b = static_cast<unsigned char>(x >> 56);
  }
  std::string s;
  for (unsigned char b : r) s += set[b % (sizeof set - 1)];
  return s;
}

}  // namespace

bool try_again(int e, int &tries) {
  if (!may_pass(e) || tries >= retries.tries) return false;
  ++tries;
  return retries.wait(e);
}

std::string dir_prefix(const std::string &path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_name(const std::string &path) { return path.substr(dir_prefix(path).size()); }

// A save replaces the link's target and the link stays; a link that points nowhere yet
// stands for its target.
bool resolve_links(const std::string &name, std::string &out) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (sys::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      out = path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = path;
      return true;
    }
    char link[PATH_MAX];
    ssize_t n = sys::readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = '\0';
    path = link[0] == '/' ? std::string(link) : dir_prefix(path) + link;
  }
  errno = ELOOP;
  return false;
}

// Goes on after short writes; a write that makes no progress at all is a full disk.
bool write_at(int fd, const unsigned char *p, std::size_t n, long long at) {
  const unsigned char *start = p;
  return write_out(p, n, [&](const unsigned char *from, std::size_t left) {
    return attempt(io_op::write, [&](int fault) {
      std::size_t k = fault < 0 ? left / 2 : left;  // the test hook's short write
      if (!k) return 0L;
      return long(at < 0 ? sys::write(fd, from, k) : sys::pwrite(fd, from, k, off_t(at + (from - start))));
    });
  });
}

bool sync_fd(int fd) { return attempt(io_op::fsync, [&](int) { return long(sys::fsync(fd)); }) == 0; }

int close_fd(int fd) {
  int fault = io_fault ? io_fault(io_op::close) : 0;
  if (sys::close(fd) != 0) return -1;
  if (fault > 0) {
    errno = fault;
    return -1;
  }
  return 0;
}

// A file complete on the disk is not yet durable under its new name: its directory is.
void sync_dir(const std::string &path) {
  std::string dir = dir_prefix(path);
  int fd = sys::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)once(io_op::sync_dir, [&] { return long(sys::fsync(fd)); });
  sys::close(fd);
}

int make_temp(const std::string &dir, const std::string &stem, std::string &temp, bool hold) {
  std::string name;
  int fd = int(attempt(io_op::open, [&](int) {
    long r = -1;
    for (int i = 0; i < 100 && r < 0; ++i) {
      name = dir + "." + temp_stem(stem) + "." + random_part() + TEMP_TAIL;
      r = sys::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (r < 0 && errno != EEXIST) break;
    }
    return r;
  }));
  if (fd < 0) return -1;
  if (hold) (void)sys::flock(fd, LOCK_EX | LOCK_NB);  // nobody else knows this file yet
  temp = name;
  return fd;
}

int make_temp_dir(const std::string &dir, const std::string &stem, std::string &temp) {
  std::string name;
  long made = attempt(io_op::open, [&](int) {
    long r = -1;
    for (int i = 0; i < 100 && r < 0; ++i) {
      name = dir + "." + temp_stem(stem) + "." + random_part() + TEMP_TAIL;
      r = sys::mkdir(name.c_str(), 0700);
      if (r < 0 && errno != EEXIST) break;
    }
    return r;
  });
  if (made < 0) return -1;
  int fd = int(attempt(io_op::open, [&](int) {
    return long(sys::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  }));
  if (fd < 0) {
    int e = errno;
    sys::rmdir(name.c_str());
    errno = e;
    return -1;
  }
  (void)sys::flock(fd, LOCK_EX | LOCK_NB);  // nobody else knows this directory yet
  temp = name;
  return fd;
}

bool is_temp_of(const std::string &entry, const std::string &stem) {
  const std::string head = "." + temp_stem(stem) + ".", tail = TEMP_TAIL;
  if (entry.size() != head.size() + TEMP_RANDOM + tail.size() || entry.compare(0, head.size(), head) != 0 ||
      entry.compare(head.size() + TEMP_RANDOM, tail.size(), tail) != 0)
    return false;
  for (std::size_t i = head.size(); i < head.size() + TEMP_RANDOM; ++i)
    if (!alnum(entry[i])) return false;
  return true;
}

bool temp_stem_of(const std::string &entry, std::string &stem) {
  const std::size_t tail = 1 + TEMP_RANDOM + sizeof TEMP_TAIL - 1;
  if (entry.size() < tail + 2 || entry[0] != '.') return false;
  stem = entry.substr(1, entry.size() - tail - 1);
  return is_temp_of(entry, stem);
}

// renameat2 with RENAME_NOREPLACE where the file system has it, else a hard link (which
// never replaces a name either) and the temporary name removed.
int place_new(const std::string &from, const std::string &to) {
  long r = attempt(io_op::rename, [&](int) {
    return long(sys::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
  });
  if (r == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  r = attempt(io_op::rename, [&](int) { return long(sys::link(from.c_str(), to.c_str())); });
  if (r == 0) {
    sys::unlink(from.c_str());
    return 0;
  }
  if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) errno = EOPNOTSUPP;
  return -1;
}

}  // namespace pc::dfio
