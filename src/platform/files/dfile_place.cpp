// Whole files put in place: a temporary file with the save's mark beside the name, written
// whole, on the disk, renamed (over the old file, or only to a free name), the directory
// synced. The data file's save, its copies and the companion tool's files all end this way.
// Also the clearing away of what killed writers left, and the lock of a directory that a
// batch of files is written into.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"

namespace pc::dfio {

static mode_t current_umask() {  // the only way to read it; no other thread creates files
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

int give_mode(int fd, const struct stat *old) {
  mode_t mode = 0666 & ~current_umask();
  if (old) {
    // Owner first: changing it may clear set-id bits that the mode then puts back.
    if (sys::fchown(fd, old->st_uid, old->st_gid) != 0) (void)!sys::fchown(fd, uid_t(-1), old->st_gid);
    mode = old->st_mode & 07777;
  }
  return sys::fchmod(fd, mode);
}

int write_temp(const std::string &dir, const std::string &stem, const void *p, std::size_t n, std::string &temp,
               bool hold) {
  int fd = make_temp(dir, stem, temp, hold);
  if (fd < 0) return -1;
  if (write_at(fd, static_cast<const unsigned char *>(p), n, -1)) return fd;
  int e = errno;
  sys::close(fd);
  sys::unlink(temp.c_str());
  errno = e;
  return -1;
}

int write_new_at(int dirfd, const std::string &name, const void *p, std::size_t n) {
  int fd = int(attempt(io_op::open, [&](int) {
    return long(sys::openat(dirfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }));
  if (fd < 0) return -1;
  if (write_at(fd, static_cast<const unsigned char *>(p), n, -1)) return fd;
  int e = errno;
  sys::close(fd);
  sys::unlinkat(dirfd, name.c_str(), 0);
  errno = e;
  return -1;
}

bool make_durable(int fd) {
  if (!sync_fd(fd)) {
    int e = errno;
    sys::close(fd);
    errno = e;
    return false;
  }
  return close_fd(fd) == 0;
}

// Without a way to place a name only while it is free, a check just before the rename is
// the nearest there is.
int put_in_place(const std::string &temp, const std::string &to, put how) {
  auto rename = [&] {
    return int(attempt(io_op::rename, [&](int) { return long(sys::rename(temp.c_str(), to.c_str())); }));
  };
  int r;
  if (how == put::replace) {
    r = rename();
  } else {
    r = place_new(temp, to);
    struct stat st;
    if (r != 0 && errno == EOPNOTSUPP && how == put::fresh_or_checked) {
      if (sys::lstat(to.c_str(), &st) == 0) errno = EEXIST;
      else r = rename();
    }
  }
  if (r != 0) {
    int e = errno;
    sys::unlink(temp.c_str());
    errno = e;
  }
  return r;
}

bool put_whole(const std::string &dir, const std::string &name, const void *p, std::size_t n, put how) {
  std::string temp;
  int fd = write_temp(dir, name, p, n, temp);
  if (fd < 0) return false;
  if (!make_durable(fd)) {
    int e = errno;
    sys::unlink(temp.c_str());
    errno = e;
    return false;
  }
  if (put_in_place(temp, dir + name, how) != 0) return false;
  sync_dir(dir + name);
  return true;
}

bool sync_fs(const std::string &dir) {
  int fd = sys::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = fd >= 0 && sys::syncfs(fd) == 0;
  int e = errno;
  if (fd >= 0) sys::close(fd);
  errno = e;
  return ok;
}

bool own_file(int dirfd, const std::string &entry, struct stat &st) {
  return sys::fstatat(dirfd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// A writer holds its temporary file's lock while the file is open; the file is checked to
// be the one opened before it goes.
static void clear_marked(const std::string &dir, const std::function<bool(const std::string &)> &ours) {
  each_entry(dir, [&](int dirfd, const std::string &entry) {
    struct stat st, open_st;
    if (!ours(entry) || !own_file(dirfd, entry, st)) return false;
    int fd = sys::openat(dirfd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (sys::fstat(fd, &open_st) == 0 && open_st.st_dev == st.st_dev && open_st.st_ino == st.st_ino &&
        sys::flock(fd, LOCK_EX | LOCK_NB) == 0)
      (void)sys::unlinkat(dirfd, entry.c_str(), 0);
    sys::close(fd);
    return false;
  });
}

void clear_temps(const std::string &dir, const std::string &stem) {
  clear_marked(dir, [&](const std::string &entry) { return is_temp_of(entry, stem); });
}

void clear_temps_if(const std::string &dir, bool (*which)(const std::string &stem)) {
  std::string stem;
  clear_marked(dir, [&](const std::string &entry) { return temp_stem_of(entry, stem) && which(stem); });
}

int remove_file(const char *path) { return sys::unlink(path); }

// A part that is there already counts, whatever it is: the caller checks the last.
bool make_dirs(const std::string &dir) {
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    std::string part = dir.substr(0, at);
    if (!part.empty() && sys::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) return true;
  }
}

int lock_dir(const std::string &dir, bool exclusive) {
  int fd = sys::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (sys::flock(fd, exclusive ? LOCK_EX | LOCK_NB : LOCK_SH) == 0) return fd;
  int e = errno;
  sys::close(fd);
  errno = e;
  return -1;
}

}  // namespace pc::dfio
