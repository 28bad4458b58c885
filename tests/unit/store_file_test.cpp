// The data file through the program when the file system is unusual: no locks to be had,
// a file that cannot be read, the copies that wait for the user named by their kind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/dfile.h"
#include "platform/files/dfile_sys.h"
#include "platform/machine/keys.h"
#include "machine.h"

namespace {
// A file system that gives no lock (ENOLCK without a lock daemon, EOPNOTSUPP, no
// descriptor to spare) is no other program: the start says so once, and S saves.
int lock_errno;
int fail_locks(pc::io_op op) { return op == pc::io_op::lock ? lock_errno : 0; }

TEST(DataFile, AFileThatCannotBeLockedIsStillSaved) {
  temp_dir d;
  const std::string file = d.file("a.dbf");
  auto start = [&](int e, std::initializer_list<int> keys) {
    hl::reset();
    lock_errno = e;
    pc::io_fault = fail_locks;
    hl::keys(keys);
    run_program({file});
  };
  for (int e : {ENOLCK, EOPNOTSUPP, EMFILE}) {
    SCOPED_TRACE(e);
    write_file(file, record("ADAMS") + record("BAKER") + record("COOK"));
    start(e, {});
    EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_no_lock, 31));
    start(e, {'D', 'S'});
    EXPECT_EQ(read_file(file), record("BAKER") + record("COOK"));
    EXPECT_EQ(hl::text(3, 25, 31), std::string(31, ' '));
    // Another writer meanwhile is still caught before a save.
    start(e, {'D'});
    write_file(file, record("OTHER"));
    hl::keys({'n'});
    EXPECT_EQ(save_to_disk(), 0);
    EXPECT_EQ(read_file(file), record("OTHER"));
    EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_changed, 31));
    pc::io_fault = nullptr;
    free_list();
  }
}

// A file that is there but cannot be read is not called empty, and is never saved over.
int fail_opens(pc::io_op op) { return op == pc::io_op::open ? EACCES : 0; }

TEST(DataFile, AnUnreadableFileSaysSo) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS"));
  hl::reset();
  pc::io_fault = fail_opens;
  run_program({d.file("a.dbf")});
  pc::io_fault = nullptr;
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_read_fail, 31));
  EXPECT_EQ(save_to_disk(), 0);
  EXPECT_EQ(read_file(d.file("a.dbf")), record("ADAMS"));
  free_list();
}

// The start names the kind of copy that waits: a recovery copy of a save in place that
// did not end, in the fallback place, before a hang-up copy.
TEST(DataFile, TheStartNamesTheKindOfCopyWaiting) {
  temp_dir d;
  write_file(d.file("a.dbf"), record("ADAMS"));
  write_file(d.file("a.dbf.save"), record("BAKER"));
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  hl::reset();
  run_program({d.file("a.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_unsaved, 31));
  write_fallback_recover(d, "a.dbf", record("ADAMS") + record("COOK"));
  hl::reset();
  run_program({d.file("a.dbf")});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_recover, 31));
  unsetenv("XDG_STATE_HOME");
  free_list();
}

std::vector<std::string> list_dir(const std::string &dir) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

template <class F>
pc::dfio::sys::fn as_fn(F f) {
  return reinterpret_cast<pc::dfio::sys::fn>(f);
}
int flock_fails(int, int) {
  errno = ENOLCK;
  return -1;
}

// The start's second word: with a copy waiting and no lock to be had, the copy's message
// takes the line and "no lock" follows once the next key's command has left it free.
TEST(DataFile, TheSecondStartMessageFollowsTheFirstOnesKey) {
  temp_dir d;
  const std::string file = d.file("a.dbf");
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  const std::string no_lock(msg_no_lock, 31), unsaved(msg_unsaved, 31), wrong(msg_wrong_key, 31),
      blank(31, ' ');
  const struct { const char *what; std::initializer_list<int> keys; std::string shown; } cases[] = {
      {"at the start: the copy's word", {}, unsaved},
      {"a key that says nothing", {pc::key::DOWN}, no_lock},
      {"a key with a word of its own: that one first", {'x'}, wrong},
      {"then the next key", {'x', pc::key::DOWN}, no_lock},
      {"said once", {pc::key::DOWN, pc::key::DOWN}, blank},
  };
  for (const auto &c : cases) {
    write_file(file, record("ADAMS") + record("BAKER") + record("COOK"));
    write_file(file + ".save", record("ADAMS"));
    hl::reset();
    pc::dfio::sys::set("flock", as_fn(flock_fails));
    hl::keys(c.keys);
    run_program({file});
    EXPECT_EQ(hl::text(3, 25, 31), c.shown) << c.what;
    free_list();
  }
  write_fallback_recover(d, "a.dbf", record("ADAMS"));
  hl::reset();
  pc::dfio::sys::set("flock", as_fn(flock_fails));
  hl::keys({pc::key::DOWN});
  run_program({file});
  EXPECT_EQ(hl::text(3, 25, 31), no_lock) << "after the recovery copy's word";
  pc::dfio::sys::reset();
  unsetenv("XDG_STATE_HOME");
  free_list();
}

// No directory takes a new file: the save would overwrite the file in place, but no place
// takes its recovery copy either, so it is refused before the file is touched. The changes
// stay in memory and unsaved, and the question at the end still guards them.
int creates_refused(const char *path, int flags, mode_t mode) {
  if (flags & O_CREAT) return errno = EACCES, -1;
  return ::open(path, flags, mode);
}
char *mkdtemp_refused(char *) { return errno = EACCES, nullptr; }

TEST(DataFile, NoSaveInPlaceWithoutItsRecoveryCopy) {
  temp_dir d, tmp;
  const std::string file = d.file("a.dbf"), old = record("ADAMS") + record("BAKER");
  setenv("XDG_STATE_HOME", d.file("state").c_str(), 1);
  write_file(file, old);
  struct stat before, after;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  hl::reset();
  pc::system_tmp = tmp.path.c_str();
  pc::dfio::sys::set("open", as_fn(creates_refused));
  pc::dfio::sys::set("mkdtemp", as_fn(mkdtemp_refused));
  hl::keys({'D', 'S', 27});
  run_program({file});
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_check_disk, 31));
  EXPECT_EQ(hl::text(25, 16, 31), std::string(msg_save_change, 31));
  EXPECT_EQ(change_sw, 1);
  EXPECT_EQ(list_names(), std::vector<std::string>{"BAKER"});
  EXPECT_EQ(read_file(file), old);
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  pc::dfio::sys::reset();
  pc::system_tmp = "/tmp";
  unsetenv("XDG_STATE_HOME");
  free_list();
}

// Two programs on a file system without locks save at once: the other one (COOK deleted
// too) has made its check and is writing (held up at its fsync) when this one saves. This one waits for the
// other's save to end, then finds the file changed and asks; N keeps the other's file, Y
// saves over it. The lock file goes with each save.
int go_fd = -1;
int fsync_held_up(int fd) {
  static bool once = false;
  if (!once) {
    once = true;
    (void)!write(go_fd, "g", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return ::fsync(fd);
}

TEST(DataFile, TwoSavesWithoutLocksComeOneAfterTheOther) {
  temp_dir d;
  const std::string file = d.file("a.dbf");
  for (int answer : {'n', 'y'}) {
    write_file(file, record("ADAMS") + record("BAKER") + record("COOK"));
    hl::reset();
    pc::dfio::sys::set("flock", as_fn(flock_fails));
    hl::keys({'D'});  // this program: ADAMS deleted
    run_program({file});
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t other = fork();
    if (other == 0) {  // the other program
      go_fd = go[1];
      pc::dfio::sys::set("fsync", as_fn(fsync_held_up));
      qremove(TAIL);
      _exit(save_to_disk() == 1 ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(go[0], &c, 1), 1) << "the other save reached its write";
    hl::keys({answer});
    const int saved = save_to_disk();
    int status = 0;
    waitpid(other, &status, 0);
    close(go[0]), close(go[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program saved";
    if (answer == 'n') {
      EXPECT_EQ(saved, 0);
      EXPECT_EQ(q_result.what, qres::changed);
      EXPECT_EQ(read_file(file), record("BAKER"));
    } else {
      EXPECT_EQ(saved, 1);
      EXPECT_EQ(read_file(file), record("BAKER") + record("COOK"));
    }
    EXPECT_EQ(hl::keys_left(), 0) << "the question was asked";
    EXPECT_EQ(list_dir(d.path), std::vector<std::string>{"a.dbf"});
    pc::dfio::sys::reset();
    free_list();
  }
}

// A lock file that its holder left: stale when that process is gone from this host, or
// when it is old; a save breaks it.
TEST(DataFile, AStaleLockFileIsBroken) {
  temp_dir d;
  const std::string file = d.file("a.dbf"), lock = d.file(".a.dbf~rostra-lock");
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  const struct { const char *what; bool old; } cases[] = {
      {"its process gone", false},
      {"older than five minutes, its process alive", true},
  };
  for (const auto &c : cases) {
    write_file(file, record("ADAMS") + record("BAKER"));
    const long pid = c.old ? long(getpid()) : long(gone);
    write_file(lock, std::to_string(pid) + " " + host + "\n");
    if (c.old) {
      timespec ten_minutes_ago[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, lock.c_str(), ten_minutes_ago, 0), 0);
    }
    hl::reset();
    pc::dfio::sys::set("flock", as_fn(flock_fails));
    hl::keys({'D', 'S'});
    run_program({file});
    EXPECT_EQ(read_file(file), record("BAKER")) << c.what;
    EXPECT_EQ(list_dir(d.path), std::vector<std::string>{"a.dbf"}) << c.what;
    pc::dfio::sys::reset();
    free_list();
  }
}
}  // namespace
