// The lock of one save where the file system gives the run no lock on the data file (a
// network file system without its lock service): a lock file beside the data file,
// ".NAME~rostra-lock", held from the check for other programs' changes to the rename, so
// that two saves come one after the other and the second sees the first one's file. It is
// made the way mail spools are locked over NFS: written whole under a temporary name, then
// given the lock's name with link(2), which fails while the name is taken; where the file
// system has no hard links, an exclusive create of the name. It holds the holder's process
// id and host name; it is stale, and broken, when that process is gone on this host or when
// it is older than stale_seconds by the file system's own clock.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"
#include "platform/machine/backend_ops.h"

namespace pc {

namespace {

using namespace dfio;

constexpr char LOCK_TAIL[] = "~rostra-lock";
constexpr long stale_seconds = 300;  // far longer than any save; a holder never waits on a person
constexpr int wait_ms = 10000;       // another program's save, its disk retries included
constexpr int pause_ms = 50;

// The lock file this program holds, and its path as plain bytes for fdrop_temp.
struct save_lock {
  std::string path;  // empty when none is held
  dev_t dev = 0;
  ino_t ino = 0;
  char note[PATH_MAX];
  volatile std::sig_atomic_t noted = 0;
} sl;

std::string host_name() {
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) != 0) return "?";
  host[sizeof host - 1] = '\0';
  return host;
}

std::string holder() { return std::to_string(long(::getpid())) + " " + host_name() + "\n"; }

void hold(const std::string &path, const struct stat &st) {
  sl.path = path, sl.dev = st.st_dev, sl.ino = st.st_ino;
  sl.noted = 0;
  if (path.size() >= sizeof sl.note) return;
  std::memcpy(sl.note, path.c_str(), path.size() + 1);
  sl.noted = 1;
}

// The exclusive create, where link(2) is not to be had. 0, or the errno.
int create_lock(const std::string &lock) {
  int fd = sys::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const std::string line = holder();
  struct stat st;
  bool ok = write_at(fd, reinterpret_cast<const unsigned char *>(line.data()), line.size(), -1) && sys::fstat(fd, &st) == 0;
  int e = errno;
  sys::close(fd);
  if (!ok) return sys::unlink(lock.c_str()), e;
  hold(lock, st);
  return 0;
}

// One try: 0 when taken; EEXIST while another holds it; any other errno when no lock file
// can be made here. now: the file system's time, from the file just written.
int try_take(const std::string &dir, const std::string &base, const std::string &lock, std::time_t &now) {
  std::string temp;
  int fd = make_temp(dir, base, temp, false);
  if (fd < 0) return errno;
  const std::string line = holder();
  struct stat st;
  bool ok = sys::fchmod(fd, 0644) == 0 &&
            write_at(fd, reinterpret_cast<const unsigned char *>(line.data()), line.size(), -1) &&
            sys::fstat(fd, &st) == 0;
  int e = errno;
  sys::close(fd);
  if (!ok) return sys::unlink(temp.c_str()), e;
  now = st.st_mtim.tv_sec;
  e = sys::link(temp.c_str(), lock.c_str()) == 0 ? 0 : errno;
  // Over NFS a link that was made may still report a failure: its count of names tells.
  if (e != 0 && e != EEXIST && sys::stat(temp.c_str(), &st) == 0 && st.st_nlink == 2) e = 0;
  if (e == 0 && sys::stat(temp.c_str(), &st) == 0) hold(lock, st);
  sys::unlink(temp.c_str());
  if (e == EPERM || e == EOPNOTSUPP || e == ENOSYS) return create_lock(lock);
  return e;
}

// The lock at path is stale: its holder is gone from this host, or it is older than the
// limit. st: what stood there when it was judged.
bool stale(const std::string &path, std::time_t now, struct stat &st) {
  int fd = sys::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[320];
  ssize_t n = -1;
  bool old = false;
  if (sys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    old = now - st.st_mtim.tv_sec > stale_seconds;
    n = sys::pread(fd, buf, sizeof buf - 1, 0);
  }
  sys::close(fd);
  if (old) return true;
  if (n <= 0) return false;
  buf[n] = '\0';
  long pid = 0;
  char host[257];
  if (std::sscanf(buf, "%ld %256s", &pid, host) != 2 || pid <= 0 || host_name() != host) return false;
  return sys::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the stale lock that st described, not one that another program has put there
// since. False when it stays (another user's, in a directory that keeps it for them).
bool break_lock(const std::string &path, const struct stat &st) {
  struct stat now;
  return sys::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
         sys::unlink(path.c_str()) == 0;
}

// A program that ends during its save (a hang-up) leaves no lock file for others to wait on.
void drop_at_exit() { fsave_end(); }

}  // namespace

int fsave_begin(const char *name) {
  std::string target;
  if (!sl.path.empty() || !save_needs_lock() || !resolve_links(name, target)) return 0;
  static const bool at_exit = std::atexit(drop_at_exit) == 0;
  (void)at_exit;
  const std::string dir = dir_prefix(target), base = base_name(target), lock = dir + "." + base + LOCK_TAIL;
  for (int waited = 0;;) {
    std::time_t now = std::time(nullptr);
    int e = try_take(dir, base, lock, now);
    if (e == 0) return 0;
    if (e != EEXIST) return 0;  // no file can be made here: the save goes on unlocked
    struct stat st;
    if (stale(lock, now, st) && break_lock(lock, st)) continue;
    if (waited >= wait_ms) {
      errno = EWOULDBLOCK;
      return -1;
    }
    backend->busy();
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    waited += pause_ms;
  }
}

void fsave_end() {
  accept_none();
  if (sl.path.empty()) return;
  sl.noted = 0;
  struct stat st;
  if (sys::lstat(sl.path.c_str(), &st) == 0 && st.st_dev == sl.dev && st.st_ino == sl.ino)
    (void)sys::unlink(sl.path.c_str());
  sl.path.clear();
}

namespace dfio {
void drop_save_lock() {
  if (sl.noted) (void)sys::unlink(sl.note);
}
}  // namespace dfio

}  // namespace pc
