// The data file of a run: the advisory lock this program holds on it, and what the file
// was when this program last read or wrote it, so that a save sees another program's work.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"

namespace pc::dfio {

namespace {

// The change time is in it because no program can set it back, as a rewrite with the old
// modification time put back can.
struct identity {
  bool known = false, exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
};
// The data file of the run, as this program holds and last saw it.
struct lock_state {
  identity last;            // the file as this program last read or wrote it
  identity accepted;        // the file the user agreed to save over, for the save under way
  int fd = -1;              // holds the lock on the data file for the run
  bool locked_out = false;  // another program held the lock on the file read
  bool unlocked = false;    // the file system refused the lock: the run goes on without it
} lk;

identity identify(const struct stat &st) {
  identity id;
  id.known = id.exists = true;
  id.dev = st.st_dev, id.ino = st.st_ino, id.size = st.st_size, id.mtime = st.st_mtim, id.ctime = st.st_ctim;
  return id;
}

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_file(const identity &a, const identity &b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && same_time(a.mtime, b.mtime) &&
         same_time(a.ctime, b.ctime);
}

// The file st describes is the one this program holds the lock on.
bool ours(const struct stat &st) {
  struct stat held;
  return lk.fd >= 0 && sys::fstat(lk.fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
}

}  // namespace

void remember(const struct stat &st) { lk.last = identify(st); }
void remember_missing() { lk.last = identity{true, false}; }
void lost_lock() { lk.locked_out = true; }
void no_lock() { lk.unlocked = true; }

// Only EWOULDBLOCK means that another program holds the lock; any other failure (ENOLCK on
// a network file system, EOPNOTSUPP, a shortage of descriptors) says nothing about others.
int take_lock(int fd) {
  return once(io_op::lock, [&] { return long(sys::flock(fd, LOCK_EX | LOCK_NB)); }) == 0 ? 0 : errno;
}

// The lock held for the run is probed: after a save on a file system without locks, the
// descriptor kept is no lock at all.
bool save_needs_lock() { return lk.unlocked || (lk.fd >= 0 && take_lock(lk.fd) != 0); }

void accept_none() { lk.accepted = identity{}; }

void hold_lock(int fd) {
  if (lk.fd >= 0) sys::close(lk.fd);
  lk.fd = fd;
}

int lock_for_save(const std::string &path) {
  struct stat st;
  if (sys::stat(path.c_str(), &st) != 0 || ours(st)) return -1;
  int fd = int(once(io_op::lock_open, [&] { return long(sys::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)); }));
  if (fd < 0) return -1;
  int e = take_lock(fd);
  if (e == 0) return fd;
  sys::close(fd);
  return e == EWOULDBLOCK ? -2 : -1;
}

}  // namespace pc::dfio

namespace pc {

using namespace dfio;

int fin_use() { return lk.locked_out ? 1 : 0; }
int fno_lock() { return lk.unlocked ? 1 : 0; }

// A file removed meanwhile is no other program's data: a save may make it again.
int fchanged(const char *name) {
  if (!lk.last.known) return 0;
  struct stat st;
  if (sys::stat(name, &st) != 0) return 0;
  const identity now = identify(st);
  if (lk.accepted.exists && same_file(now, lk.accepted)) return 0;
  return !lk.last.exists || !same_file(now, lk.last) ? 1 : 0;
}

void faccept(const char *name) {
  struct stat st;
  lk.accepted = sys::stat(name, &st) == 0 ? identify(st) : identity{};
}

int fheld(const char *name) {
  std::string target;
  if (!resolve_links(name, target)) return 0;
  int fd = lock_for_save(target);
  if (fd >= 0) sys::close(fd);
  return fd == -2 ? 1 : 0;
}

void frelease() {
  fsave_end();
  hold_lock(-1);
  lk = lock_state{};
}

}  // namespace pc
