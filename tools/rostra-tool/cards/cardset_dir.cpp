// A batch of new cards for a directory that this run has just made, still empty: the cards
// are written under their own names into a new directory beside it (".NAME.RANDOM~rostra-tmp",
// locked while it is filled), made durable together, and that directory is renamed over the
// empty one. Each card costs the file system one new name, as a copy of the directory
// would, where a temporary file and its rename cost three changes to one large directory.
// A kill before the rename leaves the empty directory and the one beside it, which the
// next export clears away (cardset_tidy_beside); after it, every card is there, whole.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cards/cards.h"
#include "core/core.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"

namespace {

namespace sys = pc::dfio::sys;

constexpr std::size_t max_open = 64;  // as the batch in place: more, and one syncfs

struct whole_dir {
  std::string dir, parent, base;  // dir without a slash at its end; parent "" or with one
  std::string temp;               // the directory beside it
  int fd = -1;                    // temp's, holding its lock
};

// The directory's own name and its parent's; false for a name without one ("/", "..").
bool split(const std::string &dir, whole_dir &w) {
  w.dir = dir;
  while (w.dir.size() > 1 && w.dir.back() == '/') w.dir.pop_back();
  w.parent = pc::dfio::dir_prefix(w.dir), w.base = pc::dfio::base_name(w.dir);
  return !w.base.empty() && w.base != "." && w.base != "..";
}

void fail(cardset &s, const std::string &path) {
  tool_error(shown(path) + ": " + std::strerror(errno ? errno : EIO));
  s.failed = true;
}

// The directory beside, and every card written into it, taken back.
void drop(cardset &s, whole_dir &w) {
  for (auto &c : s.writes) {
    if (c.fd >= 0) pc::dfio::close_fd(c.fd), c.fd = -1;
    if (!c.temp.empty()) sys::unlinkat(w.fd, c.name.c_str(), 0), c.temp.clear();
  }
  sys::rmdir(w.temp.c_str());
  pc::dfio::close_fd(w.fd);
}

bool write_all(cardset &s, whole_dir &w) {
  const bool keep_open = s.writes.size() <= max_open;
  for (auto &c : s.writes) {
    c.done = false;
    int fd = pc::dfio::write_new_at(w.fd, c.name, c.bytes.data(), c.bytes.size());
    if (fd < 0) return fail(s, w.temp + "/" + c.name), false;
    c.temp = w.temp + "/" + c.name;
    if (keep_open) c.fd = fd;
    else if (pc::dfio::close_fd(fd) != 0) return fail(s, c.temp), false;
  }
  tool_step("written");
  if (!keep_open) return pc::dfio::sync_fs(w.temp) || (fail(s, w.temp), false);
  for (auto &c : s.writes)
    if (!pc::dfio::sync_fd(c.fd)) return fail(s, c.temp), false;
  for (auto &c : s.writes) {
    int fd = c.fd;
    c.fd = -1;
    if (pc::dfio::close_fd(fd) != 0) return fail(s, c.temp), false;
  }
  return pc::dfio::sync_fd(w.fd) || (fail(s, w.temp), false);  // the names in it
}

// Something came into the directory meanwhile: each card goes in on its own, as the batch
// in place puts a new card, and one whose name is taken is left out.
void put_each(cardset &s, whole_dir &w) {
  for (auto &c : s.writes) {
    const std::string to = w.dir + "/" + c.name;
    if (pc::dfio::put_in_place(c.temp, to, pc::dfio::put::fresh) == 0) {
      c.done = true;
    } else if (errno == EEXIST) {
      tool_error(shown(to) + " appeared meanwhile; it is left alone and the card not written");
      s.failed = true;
    } else {
      fail(s, to);
    }
    c.temp.clear();
    tool_step("renamed");
  }
  sys::rmdir(w.temp.c_str());
  pc::dfio::sync_dir(w.dir + "/");
}

// The regular files named as cards in the directory fd, then the directory itself (left
// when anything else is in it).
void clear_dir(int parent_fd, const std::string &entry, int fd) {
  pc::dfio::each_entry_at(fd, ".", [&](int, const std::string &e) {
    struct stat st;
    if (vcf_name(e) && sys::fstatat(fd, e.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      sys::unlinkat(fd, e.c_str(), 0);
    return false;
  });
  sys::unlinkat(parent_fd, entry.c_str(), AT_REMOVEDIR);
}

}  // namespace

bool cardset_commit_whole(cardset &s) {
  whole_dir w;
  bool fresh_only = s.removes.empty() && !s.writes.empty();
  for (const auto &c : s.writes) fresh_only = fresh_only && !c.replace && !c.check;
  if (!fresh_only || !split(s.dir, w)) return cardset_commit(s);
  w.fd = pc::dfio::make_temp_dir(w.parent, w.base, w.temp);
  if (w.fd < 0) return cardset_commit(s);  // no room beside it: the batch in place
  if (!write_all(s, w)) return drop(s, w), false;
  tool_step("durable");
  // Over the empty directory only: rename takes the place of an empty directory, never of
  // one that holds anything.
  if (pc::dfio::put_in_place(w.temp, w.dir, pc::dfio::put::replace) != 0) {
    put_each(s, w);
  } else {
    for (auto &c : s.writes) c.done = true, c.temp.clear(), tool_step("renamed");
    pc::dfio::sync_dir(w.dir);
  }
  pc::dfio::close_fd(w.fd);
  tool_step("synced");
  return !s.failed;
}

// Directories beside dir in the batch's pattern for it that no running export holds (it
// locks its own until the rename has given it dir's name).
void cardset_tidy_beside(const std::string &dir) {
  whole_dir w;
  if (!split(dir, w)) return;
  pc::dfio::each_entry(w.parent, [&](int dirfd, const std::string &n) {
    if (!pc::dfio::is_temp_of(n, w.base)) return false;
    int fd = sys::openat(dirfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st, now;
    // Locked, and still under that name: the export that made it is gone, not done.
    if (sys::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && sys::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        sys::fstatat(dirfd, n.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
      clear_dir(dirfd, n, fd);
    pc::dfio::close_fd(fd);
    return false;
  });
}
