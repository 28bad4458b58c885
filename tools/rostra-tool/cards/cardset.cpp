// A batch of card files written into one directory together: every card's temporary file
// first, then all of them made durable, then each put in its place, the removed ones
// unlinked, and the directory synced once. A crash before the renames leaves the directory
// as it was (plus temporary files that the next run clears away); after them, each card is
// either its old self or its new self, never a part of one.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cards/cards.h"
#include "core/core.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"

void (*cardset_hook)(const char *step) = nullptr;

namespace {

// More open files than this at once, and one syncfs makes them durable instead.
constexpr std::size_t max_open = 64;

std::string path_in(const cardset &s, const std::string &name) { return s.dir + "/" + name; }

// The file at path still holds exactly was; otherwise it is named and left alone. A card
// replaced by a link, or grown past was, is not the card read.
bool unchanged(cardset &s, const std::string &path, const std::string &was) {
  std::string now;
  struct stat st;
  if (pc::dfio::read_regular(AT_FDCWD, path, was.size(), now, st) == pc::dfio::got::whole && now == was) return true;
  tool_error(shown(path) + " was changed by another program meanwhile; it is left as it is (sync again)");
  s.failed = true;
  return false;
}

// The path and errno's words on standard error; false, for the caller to return.
bool fail(cardset &s, const std::string &path) {
  tool_error(shown(path) + ": " + std::strerror(errno ? errno : EIO));
  s.failed = true;
  return false;
}

// Takes back every temporary file not yet in its place.
void drop_temps(cardset &s) {
  for (auto &w : s.writes) {
    if (w.fd >= 0) pc::dfio::close_fd(w.fd), w.fd = -1;
    if (!w.temp.empty() && !w.done) pc::dfio::remove_file(w.temp.c_str());
    w.temp.clear();
  }
}

}  // namespace

void tool_step(const char *name) {
  if (cardset_hook) cardset_hook(name);
}

void cardset_add(cardset &s, const std::string &name, const std::string &bytes, bool replace) {
  card_write w;
  w.name = name, w.bytes = bytes, w.replace = replace;
  s.writes.push_back(std::move(w));
  s.last_is_remove = false;
}

void cardset_remove(cardset &s, const std::string &name) {
  card_remove r;
  r.name = name;
  s.removes.push_back(std::move(r));
  s.last_is_remove = true;
}

void cardset_expect(cardset &s, const std::string &was) {
  if (s.last_is_remove && !s.removes.empty()) s.removes.back().check = true, s.removes.back().was = was;
  else if (!s.writes.empty()) s.writes.back().check = true, s.writes.back().was = was;
}

namespace {

// Takes the batch's temporary files back however a step before their renames ends.
struct temps_guard {
  cardset &s;
  bool armed = true;
  ~temps_guard() {
    if (armed) drop_temps(s);
  }
};

// Every card's temporary file written, with the mode it is to have; kept open for its
// fsync when the batch is small enough.
bool write_temps(cardset &s, bool keep_open) {
  const std::string prefix = s.dir + "/";
  for (auto &w : s.writes) {
    w.done = false;
    w.temp.clear();
    int fd = pc::dfio::write_temp(prefix, w.name, w.bytes.data(), w.bytes.size(), w.temp, keep_open);
    if (fd < 0) return fail(s, w.temp.empty() ? path_in(s, w.name) : w.temp);
    // A card replaced keeps its owner and mode; a new one has what the umask gives.
    struct stat old;
    bool was = w.replace && pc::dfio::sys::stat(path_in(s, w.name).c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (pc::dfio::give_mode(fd, was ? &old : nullptr) != 0) {
      fail(s, w.temp);  // errno's words before the close
      pc::dfio::close_fd(fd);
      return false;
    }
    if (keep_open) w.fd = fd;
    else if (pc::dfio::close_fd(fd) != 0) return fail(s, w.temp);
  }
  return true;
}

// Durable together: the fsyncs after every write was issued, or one syncfs for many.
bool make_durable(cardset &s, bool keep_open) {
  if (keep_open) {
    for (auto &w : s.writes)
      if (!pc::dfio::sync_fd(w.fd)) return fail(s, w.temp);
    for (auto &w : s.writes) {
      int fd = w.fd;
      w.fd = -1;
      if (pc::dfio::close_fd(fd) != 0) return fail(s, w.temp);
    }
  } else if (!s.writes.empty()) {
    if (!pc::dfio::sync_fs(s.dir)) return fail(s, s.dir);
  }
  return true;
}

// Each card renamed into its place, unless its file changed meanwhile.
void put_cards(cardset &s) {
  for (auto &w : s.writes) {
    std::string to = path_in(s, w.name);
    if (w.check && !unchanged(s, to, w.was)) {
      pc::dfio::remove_file(w.temp.c_str());
      w.temp.clear();
      tool_step("renamed");
      continue;
    }
    using pc::dfio::put;
    if (pc::dfio::put_in_place(w.temp, to, w.replace ? put::replace : put::fresh) != 0) {
      if (errno == EEXIST) tool_error(shown(to) + " appeared meanwhile; it is left alone and the card not written");
      else fail(s, to);
      s.failed = true;
    } else {
      w.done = true;
    }
    w.temp.clear();
    tool_step("renamed");
  }
}

// Each name removed, unless its file changed meanwhile.
void remove_cards(cardset &s) {
  for (auto &rm : s.removes) {
    std::string path = path_in(s, rm.name);
    if (rm.check && !unchanged(s, path, rm.was)) {
      tool_step("removed");
      continue;
    }
    if (pc::dfio::remove_file(path.c_str()) == 0 || errno == ENOENT) rm.done = true;
    else fail(s, path);
    tool_step("removed");
  }
}

bool commit(cardset &s) {
  const bool keep_open = s.writes.size() <= max_open;
  temps_guard guard{s};
  if (!write_temps(s, keep_open)) return false;
  tool_step("written");
  if (!make_durable(s, keep_open)) return false;
  tool_step("durable");
  guard.armed = false;  // from here on each temporary file is renamed or removed in its turn
  put_cards(s);
  remove_cards(s);
  pc::dfio::sync_dir(s.dir + "/");
  tool_step("synced");
  return !s.failed;
}

}  // namespace

// The batch holds a shared lock on the directory while its temporary files are there; a
// run that clears away leftovers does so only under the exclusive one, so it never takes a
// running batch's files (however many it keeps closed). Where the directory cannot be
// locked, the leftovers simply stay.
bool cardset_commit(cardset &s) {
  if (s.writes.empty() && s.removes.empty()) return true;
  int lock = pc::dfio::lock_dir(s.dir, false);
  bool ok = commit(s);
  if (lock >= 0) pc::dfio::close_fd(lock);
  return ok;
}

// Temporary files of batches that were killed, named as the data file's are for a card
// name: only while no batch runs in the directory (none holds its lock), and none that a
// writer still holds a lock on.
void cardset_tidy(const std::string &dir) {
  int lock = pc::dfio::lock_dir(dir, true);
  if (lock < 0) return;  // a batch is under way
  pc::dfio::clear_temps_if(dir, [](const std::string &stem) { return vcf_name(stem); });
  pc::dfio::close_fd(lock);
}

// The test hook from the environment: ROSTRA_TOOL_KILL_AT=STEP or STEP:N kills the tool at
// the Nth time (the first when not given) a batch reaches STEP.
void cardset_kill_hook_from_env() {
  const char *at = std::getenv("ROSTRA_TOOL_KILL_AT");
  if (!at || !*at) return;
  static std::string want;
  static long count, seen;
  want = at;
  count = 1;
  std::size_t colon = want.find(':');
  if (colon != std::string::npos) count = std::atol(want.c_str() + colon + 1), want.erase(colon);
  cardset_hook = [](const char *name) {
    if (want == name && ++seen >= count) std::raise(SIGKILL);
  };
}
