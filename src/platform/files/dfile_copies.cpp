// The copies of a data file that wait for the user: hang-up copies (unsaved changes kept
// when the terminal went away) and recovery copies (the list that a save in place was
// writing). Where they go, their names, how a start finds them, and the clearing away of
// the temporary files that interrupted saves left.
//
// A hang-up copy is FILE.save, FILE.save.1, ... beside the data file. Where that directory
// takes no file, it and every recovery copy go to the fallback place, $XDG_STATE_HOME/rostra
// (~/.local/state/rostra), named after the data file's full path with "%" written as "%25"
// and "/" as "%2F": /home/ann/book.dbf gives %2Fhome%2Fann%2Fbook.dbf.save (or .recover).
// Where that takes none either, the same name goes into the home directory, and then into
// a private directory under $TMPDIR, then under /tmp (dfile_places.cpp). A hang-up copy
// that no place takes is reported to the system log.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"

namespace pc::dfio {

namespace {

constexpr int max_copies = 1000;  // FILE.save to FILE.save.999; then the fallback place

// A recovery copy this run left, as the file it placed.
struct run_copy {
  std::string path;
  dev_t dev;
  ino_t ino;
};

// What the copies of a run remember.
struct copies_state {
  std::vector<run_copy> left;  // the recovery copies this run left, until a save succeeds
  std::string asked;           // the data file's name as full was worked out for
  std::string full;            // its full path, kept for a hang-up (empty until asked)
} cp;

// The data file's full path, worked out when first asked (by the start's load): at a
// hang-up its directory may be gone. The directory is resolved, the name kept as given.
const std::string &full_name(const char *name) {
  std::string &asked = cp.asked, &full = cp.full;
  if (!full.empty() && asked == name) return full;
  asked = name;
  std::string dir = dir_prefix(asked);
  char *real = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  char cwd[PATH_MAX];
  if (real) {
    full = real;
    std::free(real);
    if (full != "/") full += '/';
    full += base_name(asked);
  } else if (asked[0] == '/' || !::getcwd(cwd, sizeof cwd)) {
    full = asked;
  } else {
    full = std::string(cwd) + "/" + asked;
  }
  return full;
}

// The name of name's copies in the fallback place: its full path escaped reversibly, or,
// when that is too long for a file name, a hash of it and its last part.
std::string state_stem(const char *name) {
  const std::string &full = full_name(name);
  std::string s;
  for (char c : full) s += c == '%' ? "%25" : c == '/' ? "%2F" : std::string(1, c);
  if (s.size() <= 200) return s;
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : full) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(hex) + "~" + s.substr(s.size() - 180);
}

// STEM.SUFFIX or STEM.SUFFIX.N
bool is_copy_of(const std::string &entry, const std::string &stem, const char *suffix) {
  std::string p = stem + "." + suffix;
  if (entry.compare(0, p.size(), p) != 0) return false;
  if (entry.size() == p.size()) return true;
  if (entry.size() < p.size() + 2 || entry[p.size()] != '.') return false;
  for (std::size_t i = p.size() + 1; i < entry.size(); ++i)
    if (entry[i] < '0' || entry[i] > '9') return false;
  return true;
}

// Writes bytes to a temporary file in dir, on the disk, then gives it the first free name
// of STEM.SUFFIX, STEM.SUFFIX.1, ... In the user's own fallback place, a file system with no
// way to place a name without replacing may take a plain rename to a name that is free.
int copy_in(const std::string &dir, const std::string &stem, const char *suffix, bool own_dir,
            const std::vector<unsigned char> &bytes, std::string &placed) {
  std::string temp;
  int fd = write_temp(dir, stem, bytes.data(), bytes.size(), temp);
  if (fd < 0) return -1;
  bool ok = make_durable(fd);
  int e = errno;
  for (int i = 0; ok && i < max_copies; ++i) {
    std::string to = dir + stem + "." + suffix + (i ? "." + std::to_string(i) : "");
    if (place_new(temp, to) == 0) {
      placed = to;
      sync_dir(to);
      return 0;
    }
    e = errno;
    struct stat st;
    if (e == EOPNOTSUPP && own_dir && sys::lstat(to.c_str(), &st) != 0 && sys::rename(temp.c_str(), to.c_str()) == 0) {
      placed = to;
      return 0;
    }
    if (e != EEXIST && !(e == EOPNOTSUPP && own_dir)) break;
  }
  sys::unlink(temp.c_str());
  errno = e ? e : EEXIST;
  return -1;
}

// The file at dirfd/entry has the same bytes as the open file fd.
bool same_content(int dirfd, const std::string &entry, int fd, off_t size) {
  int c = sys::openat(dirfd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (c < 0) return false;
  std::vector<char> a(std::size_t(1) << 16), b(a.size());
  bool same = true;
  for (off_t at = 0; same && at < size;) {
    ssize_t n = sys::pread(fd, a.data(), a.size(), at), m = n > 0 ? sys::pread(c, b.data(), std::size_t(n), at) : -1;
    same = n > 0 && m == n && std::memcmp(a.data(), b.data(), std::size_t(n)) == 0;
    at += n > 0 ? n : 0;
  }
  sys::close(c);
  return same;
}

// A recovery copy with the very bytes of the data file is what a save killed after it had
// finished but before it removed its copy left: nothing in it waits for the user.
void drop_equal_copies(const std::string &dir, const std::string &stem, int fd) {
  struct stat data;
  if (sys::fstat(fd, &data) != 0) return;
  each_entry(dir, [&](int dirfd, const std::string &entry) {
    struct stat st;
    if (is_copy_of(entry, stem, "recover") && own_file(dirfd, entry, st) && st.st_size == data.st_size &&
        same_content(dirfd, entry, fd, data.st_size))
      (void)sys::unlinkat(dirfd, entry.c_str(), 0);
    return false;
  });
}

// True when dir holds a copy of stem with suffix that is the user's own regular file and
// that wanted(st) accepts.
template <class Wanted>
bool any_copy(const std::string &dir, const std::string &stem, const char *suffix, Wanted wanted) {
  bool found = false;
  each_entry(dir, [&](int dirfd, const std::string &entry) {
    struct stat st;
    found = is_copy_of(entry, stem, suffix) && own_file(dirfd, entry, st) && wanted(st);
    return found;
  });
  return found;
}

// The data file's name for the system log: control characters shown as '?'.
std::string loggable(const std::string &s) {
  std::string out = s;
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

void log_lost(const char *name, int e) {
  ::openlog("rostra", LOG_PID, LOG_USER);
  ::syslog(LOG_ERR, "unsaved changes to %s lost: no place took a copy of them (%s)", loggable(name).c_str(),
           std::strerror(e));
  ::closelog();
}

}  // namespace

// Each place in turn: beside the data file (a hang-up copy only), the fallback place, the
// home directory, a private directory under each temporary folder. Only when none takes it
// is a hang-up copy lost, and the system log says so.
int write_copy(const char *name, bool recovery, const std::vector<unsigned char> &bytes, std::string &placed) {
  std::string n = name;
  if (!recovery && copy_in(dir_prefix(n), base_name(n), "save", false, bytes, placed) == 0) return 0;
  int e = recovery ? ENOENT : errno;
  const std::string stem = state_stem(name);
  const char *suffix = recovery ? "recover" : "save";
  for (const std::string &dir : {fallback_dir(true), home_dir()}) {
    if (dir.empty()) continue;
    if (copy_in(dir, stem, suffix, true, bytes, placed) == 0) return 0;
    e = errno;
  }
  for (const std::string &base : temp_bases()) {
    bool made = false;
    std::string own = private_dir(base, made);
    if (own.empty()) {
      e = errno;
      continue;
    }
    if (copy_in(own, stem, suffix, true, bytes, placed) == 0) {
      note_temp_base(base);
      return 0;
    }
    e = errno;
    if (made) (void)sys::rmdir(own.c_str());
  }
  if (!recovery && copy_lost) copy_lost(full_name(name).c_str(), e);
  errno = e;
  return -1;
}

void note_name(const char *name) { (void)full_name(name); }

void tidy(const char *name, const std::string &target, int fd) {
  std::string n = name;
  clear_temps(dir_prefix(target), base_name(target));
  if (n != target) clear_temps(dir_prefix(n), base_name(n));
  const std::string stem = state_stem(name);
  for (const auto &dir : copy_places()) {
    clear_temps(dir, stem);
    drop_equal_copies(dir, stem, fd);
  }
}

void left_copy(const std::string &path) {
  struct stat st;
  if (sys::lstat(path.c_str(), &st) == 0) cp.left.push_back({path, st.st_dev, st.st_ino});
}

void saved() {
  for (const auto &c : cp.left) {
    struct stat st;
    if (sys::lstat(c.path.c_str(), &st) == 0 && st.st_dev == c.dev && st.st_ino == c.ino && sys::unlink(c.path.c_str()) == 0)
      sync_dir(c.path);
  }
  cp.left.clear();
}

}  // namespace pc::dfio

namespace pc {

void (*copy_lost)(const char *name, int e) = dfio::log_lost;

int ftemp(const char *name, std::string &temp) {
  std::string n = name;
  return dfio::make_temp(dfio::dir_prefix(n), dfio::base_name(n), temp);
}

void fclear(const char *name) {
  std::string n = name;
  dfio::clear_temps(dfio::dir_prefix(n), dfio::base_name(n));
}

// A hang-up copy counts while it is not older than the data file (once the user saved
// after it, it is old news); a recovery copy always: the save it belongs to did not end.
// A recovery copy is named first: it may hold the only whole list.
// (Files written within one clock tick of the file system carry the same time.)
int fkept(const char *name) {
  using namespace dfio;
  struct stat data;
  bool have_data = sys::stat(name, &data) == 0;
  auto not_older = [&](const struct stat &k) {
    return !have_data || k.st_mtim.tv_sec > data.st_mtim.tv_sec ||
           (k.st_mtim.tv_sec == data.st_mtim.tv_sec && k.st_mtim.tv_nsec >= data.st_mtim.tv_nsec);
  };
  auto always = [](const struct stat &) { return true; };
  const std::string n = name, stem = state_stem(name);
  const std::vector<std::string> places = copy_places();
  for (const auto &dir : places)
    if (any_copy(dir, stem, "recover", always)) return 2;
  if (any_copy(dir_prefix(n), base_name(n), "save", not_older)) return 1;
  for (const auto &dir : places)
    if (any_copy(dir, stem, "save", not_older)) return 1;
  return 0;
}

}  // namespace pc
