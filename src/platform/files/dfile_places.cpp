// The places where copies of a data file may wait for the user, besides its own directory:
// the fallback place, $XDG_STATE_HOME/rostra (~/.local/state/rostra); the home directory;
// and private directories, rostra-UID-XXXXXX under $TMPDIR and under /tmp, the user's own,
// mode 0700, never links. A start may run with another TMPDIR than the run that left a
// copy, so every temporary folder that took one is noted in a list ("tmpdirs") in the
// fallback place and in the private directory under /tmp, and a start looks in all of them.
// What goes into these places and under which names is dfile_copies.cpp's.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#define DFIO_INSIDE  // one of the service's own files: dfile_int.h gives its private part
#include "platform/files/dfile_int.h"

namespace pc::dfio {

namespace {

constexpr char PRIVATE_PREFIX[] = "rostra-";
constexpr char NOTES[] = "tmpdirs";
constexpr std::size_t max_notes = 32;         // the newest temporary folders are kept
constexpr off_t max_notes_size = 64 * 1024;  // a list larger than this is no list of ours

const char *home_env() {
  const char *home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    struct passwd *pw = ::getpwuid(::geteuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  return home && home[0] == '/' ? home : nullptr;
}

// $TMPDIR when it is a full path, else /tmp; without the slashes at its end.
std::string tmpdir() {
  const char *t = std::getenv("TMPDIR");
  std::string base = t && t[0] == '/' ? t : system_tmp;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// "rostra-UID-": the private directories of this user's runs; earlier runs made
// "rostra-XXXXXX", which are looked in but never taken for new copies.
std::string own_prefix() { return std::string(PRIVATE_PREFIX) + std::to_string(unsigned(::geteuid())) + "-"; }

// A directory made earlier for copies, by its name: the user's own, not a link, that no one
// else may enter. ours: of the pattern this program makes now.
bool is_private(int dirfd, const std::string &entry, bool &ours) {
  const std::string old = PRIVATE_PREFIX, now = own_prefix();
  ours = entry.size() == now.size() + 6 && entry.compare(0, now.size(), now) == 0;
  struct stat st;
  return (ours || (entry.size() == old.size() + 6 && entry.compare(0, old.size(), old) == 0)) &&
         sys::fstatat(dirfd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The private directories under base, each with a slash at its end; only_ours: of the
// pattern made now.
std::vector<std::string> private_dirs_in(const std::string &base, bool only_ours = false) {
  std::vector<std::string> out;
  each_entry(base, [&](int dirfd, const std::string &entry) {
    bool ours;
    if (is_private(dirfd, entry, ours) && (ours || !only_ours)) out.push_back(base + "/" + entry + "/");
    return false;
  });
  return out;
}

// A folder name from a list: a full path without control characters.
bool plausible(const std::string &line) {
  if (line.empty() || line[0] != '/' || line.size() >= PATH_MAX) return false;
  return std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The temporary folders noted in dir's list; none when it is not the user's own file.
std::vector<std::string> read_notes(const std::string &dir) {
  std::vector<std::string> out;
  if (dir.empty()) return out;
  int fd = sys::open((dir + NOTES).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st;
  std::string text;
  if (sys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= max_notes_size) {
    text.resize(std::size_t(st.st_size));
    ssize_t n = sys::pread(fd, &text[0], text.size(), 0);
    text.resize(n > 0 ? std::size_t(n) : 0);
  }
  sys::close(fd);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    if (plausible(line) && std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// Adds base to dir's list (best effort), the newest last.
void add_note(const std::string &dir, const std::string &base) {
  if (dir.empty()) return;
  std::vector<std::string> notes = read_notes(dir);
  if (std::find(notes.begin(), notes.end(), base) != notes.end()) return;
  notes.push_back(base);
  if (notes.size() > max_notes) notes.erase(notes.begin(), notes.end() - max_notes);
  std::string text;
  for (const auto &n : notes) text += n + "\n";
  (void)put_whole(dir, NOTES, text.data(), text.size(), put::replace);
}

void add_unique(std::vector<std::string> &to, const std::string &s) {
  if (std::find(to.begin(), to.end(), s) == to.end()) to.push_back(s);
}

}  // namespace

// Made (0700, as the base directory standard asks) when create.
std::string fallback_dir(bool create) {
  std::string base;
  const char *state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char *home = home_env();
    if (!home) return "";
    base = std::string(home) + "/.local/state";
  }
  std::string dir = base + "/rostra";
  for (std::size_t at = dir.find('/', 1); create; at = dir.find('/', at + 1)) {
    (void)sys::mkdir(dir.substr(0, at).c_str(), 0700);
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (sys::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "";
  return dir + "/";
}

std::string home_dir() {
  const char *home = home_env();
  struct stat st;
  if (!home || sys::stat(home, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "";
  std::string dir = home;
  return dir.back() == '/' ? dir : dir + "/";
}

std::vector<std::string> temp_bases() {
  std::vector<std::string> out{tmpdir()};
  add_unique(out, system_tmp);
  return out;
}

std::string private_dir(const std::string &base, bool &made) {
  made = false;
  std::vector<std::string> earlier = private_dirs_in(base, true);
  if (!earlier.empty()) return earlier.front();
  std::string t = base + "/" + own_prefix() + "XXXXXX";
  if (!sys::mkdtemp(&t[0])) return "";
  made = true;
  return t + "/";
}

void note_temp_base(const std::string &base) {
  if (base == system_tmp) return;  // every start looks there
  add_note(fallback_dir(true), base);
  bool made;
  add_note(private_dir(system_tmp, made), base);
}

std::vector<std::string> copy_places() {
  std::vector<std::string> out, bases = temp_bases();
  for (const std::string &d : {fallback_dir(false), home_dir()})
    if (!d.empty()) out.push_back(d);
  for (const auto &d : private_dirs_in(system_tmp))
    for (const auto &b : read_notes(d)) add_unique(bases, b);
  for (const auto &b : read_notes(fallback_dir(false))) add_unique(bases, b);
  for (const auto &b : bases)
    for (const auto &d : private_dirs_in(b)) add_unique(out, d);
  return out;
}

}  // namespace pc::dfio

namespace pc {
const char *system_tmp = "/tmp";
}  // namespace pc
