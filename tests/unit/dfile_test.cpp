// Data file streams: bytes in = bytes out, whole records on reading, and a save that on any
// failure leaves the old file byte for byte as it was, with no stray file beside it.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "dfile.h"
#include "dos.h"
#include "headless.h"

namespace fs = std::filesystem;

namespace {

constexpr int rec = 120;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> names_in(const std::string &dir) {
  std::set<std::string> out;
  for (auto &e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// n records; byte i of the whole run is (i * step + salt) mod 256, so every byte value comes up.
std::string records(int n, int salt = 0, int step = 1) {
  std::string s(std::size_t(n) * rec, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = char((i * std::size_t(step) + std::size_t(salt)) & 0xFF);
  return s;
}

// Saves data the way the program does, one 120-byte item per record. -2: fopen failed.
int save(const std::string &path, const std::string &data) {
  pc::FILE *f = pc::fopen(path.c_str(), "w");
  if (!f) return -2;
  for (std::size_t at = 0; at < data.size(); at += rec) pc::fwrite(data.data() + at, rec, 1, f);
  return pc::fclose(f);
}

// Loads the way the program does: whole records until the first short read.
std::string load(const std::string &path, int *error = nullptr) {
  pc::FILE *f = pc::fopen(path.c_str(), "r");
  if (!f) return "<none>";
  std::string out;
  char buf[rec];
  while (pc::fread(buf, rec, 1, f) == 1) out.append(buf, rec);
  if (error) *error = pc::ferror(f);
  pc::fclose(f);
  return out;
}

// The test hook's plan: calls from..from+times-1 of one kind fail with err (-1: a short
// write); times -1 means for ever. Counts the calls of every kind.
struct fault_plan {
  pc::io_op op = pc::io_op::open;
  int from = 0, times = 0, err = 0;
  int calls[int(pc::io_op::count)] = {};
};
fault_plan plan;

int planned_fault(pc::io_op op) {
  int k = ++plan.calls[int(op)];
  if (op != plan.op || k < plan.from || (plan.times >= 0 && k >= plan.from + plan.times)) return 0;
  return plan.err;
}

int handler_calls;
int handler_answer;
int counting_handler(int, int ax, int, int) {
  EXPECT_EQ(ax & 0x8000, 0) << "a data file error is a disk error";
  ++handler_calls;
  return handler_answer;
}

class DFile : public ::testing::Test {
 protected:
  void SetUp() override {
    hl::reset();
    plan = fault_plan{};
    handler_calls = 0;
    handler_answer = 1;
    pc::harderr(counting_handler);
    char tmpl[] = "/tmp/dfile_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file = dir + "/data.dbf";
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);  // the fallback place of copies
  }
  void TearDown() override {
    pc::io_fault = nullptr;
    unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir);
  }
  void fault(pc::io_op op, int err, int from = 1, int times = 1) {
    plan.op = op;
    plan.err = err;
    plan.from = from;
    plan.times = times;
    std::fill(std::begin(plan.calls), std::end(plan.calls), 0);
    pc::io_fault = planned_fault;
  }
  std::string dir, file;
};

TEST_F(DFile, RoundTripKeepsEveryByteValue) {
  std::string data = records(3);  // 0..255 and on: CR, LF, 1Ah and 0 among them
  ASSERT_EQ(save(file, data), 0);
  EXPECT_EQ(slurp(file), data);
  int error = -1;
  EXPECT_EQ(load(file, &error), data);
  EXPECT_EQ(error, 0);
}

TEST_F(DFile, ReadGivesWholeRecordsOnly) {
  for (int len : {0, 119, 120, 121, 250}) {
    std::string bytes = records(3).substr(0, std::size_t(len));
    put(file, bytes);
    int error = -1;
    EXPECT_EQ(load(file, &error), bytes.substr(0, std::size_t(len / rec * rec))) << len;
    EXPECT_EQ(error, 0) << len;
  }
}

// 100,000 records (12 MB) move in large blocks, not one system call per record.
TEST_F(DFile, LargeFileMovesInBlocks) {
  std::string data = records(100000, 7, 31);
  pc::io_fault = planned_fault;
  ASSERT_EQ(save(file, data), 0);
  EXPECT_LT(plan.calls[int(pc::io_op::write)], 1000);
  EXPECT_EQ(load(file), data);
  EXPECT_LT(plan.calls[int(pc::io_op::read)], 20);
}

// Every way a save can fail leaves the old file as it was, and nothing beside it.
TEST_F(DFile, FailedSaveKeepsOldFile) {
  struct {
    const char *what;
    pc::io_op op;
    int err, from, times;
  } cases[] = {
      {"open", pc::io_op::open, EIO, 1, 1},
      {"3rd write", pc::io_op::write, EIO, 3, 1},
      {"full disk", pc::io_op::write, ENOSPC, 2, 1},
      {"short writes for ever", pc::io_op::write, -1, 1, -1},
      {"fsync", pc::io_op::fsync, EIO, 1, 1},
      {"close", pc::io_op::close, EIO, 1, 1},
      {"rename", pc::io_op::rename, EXDEV, 1, 1},
      {"read-only file system", pc::io_op::open, EROFS, 1, 1},
  };
  std::string old = records(5, 99);
  std::string data = records(2000, 3);  // four writes of the write buffer
  for (auto &c : cases) {
    put(file, old);
    fault(c.op, c.err, c.from, c.times);
    errno = 0;
    int r = save(file, data);
    EXPECT_EQ(r, c.op == pc::io_op::open ? -2 : -1) << c.what;
    EXPECT_EQ(errno, c.err > 0 ? c.err : ENOSPC) << c.what;
    EXPECT_EQ(slurp(file), old) << c.what;
    EXPECT_EQ(names_in(dir), std::set<std::string>{"data.dbf"}) << c.what;
    EXPECT_EQ(handler_calls, 0) << c.what << ": an error that will not pass is not retried";
  }
}

// Errors that may pass go to the handler and are retried; then the save goes on.
TEST_F(DFile, PassingErrorsAreRetried) {
  struct {
    const char *what;
    pc::io_op op;
    int err, from, times, handler;
  } cases[] = {
      {"EAGAIN x3 on write", pc::io_op::write, EAGAIN, 2, 3, 3},
      {"one short write", pc::io_op::write, -1, 2, 1, 0},
      {"short writes x5", pc::io_op::write, -1, 2, 5, 0},
      {"EINTR on fsync", pc::io_op::fsync, EINTR, 1, 2, 2},
      {"EBUSY on rename", pc::io_op::rename, EBUSY, 1, 1, 1},
      {"EWOULDBLOCK on open", pc::io_op::open, EWOULDBLOCK, 1, 1, 1},
  };
  std::string data = records(2000, 5);
  for (auto &c : cases) {
    put(file, records(5, 99));
    handler_calls = 0;
    fault(c.op, c.err, c.from, c.times);
    EXPECT_EQ(save(file, data), 0) << c.what;
    EXPECT_EQ(slurp(file), data) << c.what;
    EXPECT_EQ(handler_calls, c.handler) << c.what;
    EXPECT_EQ(names_in(dir), std::set<std::string>{"data.dbf"}) << c.what;
  }
}

TEST_F(DFile, RetriesEnd) {
  struct {
    const char *what;
    bool esc;
    int answer, handler;
  } cases[] = {
      {"error for ever", false, 1, 15},
      {"Esc typed during the wait", true, 1, 1},
      {"handler does not ask to retry", false, 0, 1},
  };
  std::string old = records(5, 99);
  for (auto &c : cases) {
    hl::reset();
    pc::harderr(counting_handler);
    handler_calls = 0;
    handler_answer = c.answer;
    if (c.esc) hl::key(27);
    put(file, old);
    fault(pc::io_op::write, EAGAIN, 1, -1);
    EXPECT_EQ(save(file, records(10)), -1) << c.what;
    EXPECT_EQ(handler_calls, c.handler) << c.what;
    EXPECT_EQ(hl::keys_left(), 0) << c.what;
    EXPECT_EQ(slurp(file), old) << c.what;
    EXPECT_EQ(names_in(dir), std::set<std::string>{"data.dbf"}) << c.what;
  }
}

TEST_F(DFile, ReadFaults) {
  std::string data = records(4);
  put(file, data);

  fault(pc::io_op::open, EIO);
  errno = 0;
  EXPECT_EQ(pc::fopen(file.c_str(), "r"), nullptr);
  EXPECT_EQ(errno, EIO);

  int error = -1;
  fault(pc::io_op::read, EIO);
  EXPECT_EQ(load(file, &error), "");
  EXPECT_EQ(error, 1);

  fault(pc::io_op::read, EAGAIN, 1, 2);
  EXPECT_EQ(load(file, &error), data);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(handler_calls, 2);

  handler_calls = 0;
  fault(pc::io_op::read, EAGAIN, 1, -1);
  EXPECT_EQ(load(file, &error), "");
  EXPECT_EQ(error, 1);
  EXPECT_EQ(handler_calls, 15);

  pc::io_fault = nullptr;
  errno = 0;
  EXPECT_EQ(pc::fopen((dir + "/missing").c_str(), "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DFile, SymlinkIsFollowed) {
  fs::create_directory(dir + "/a");
  fs::create_directory(dir + "/b");
  put(dir + "/b/real.dbf", records(2, 99));
  std::string link = dir + "/a/link.dbf";
  ASSERT_EQ(symlink("../b/real.dbf", link.c_str()), 0);
  std::string data = records(3, 1);
  ASSERT_EQ(save(link, data), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../b/real.dbf");
  EXPECT_EQ(slurp(dir + "/b/real.dbf"), data);
  EXPECT_EQ(names_in(dir + "/a"), std::set<std::string>{"link.dbf"});
  EXPECT_EQ(names_in(dir + "/b"), std::set<std::string>{"real.dbf"});
}

TEST_F(DFile, ModeAndOwnerKept) {
  put(file, records(1));
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(save(file, records(2)), 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }

  // A new file gets what the umask allows.
  mode_t old_mask = umask(027);
  std::string fresh = dir + "/new.dbf";
  EXPECT_EQ(save(fresh, records(1)), 0);
  umask(old_mask);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Not a regular file: refused at once for reading and writing, never ENOENT, never written.
TEST_F(DFile, NotAFileIsRefused) {
  std::string sub = dir + "/sub", fifo = dir + "/fifo";
  fs::create_directory(sub);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  for (const std::string &name : {sub, fifo, std::string("/dev/null")}) {
    for (const char *mode : {"r", "w"}) {
      errno = 0;
      EXPECT_EQ(pc::fopen(name.c_str(), mode), nullptr) << name << " " << mode;
      EXPECT_NE(errno, 0) << name << " " << mode;
      EXPECT_NE(errno, ENOENT) << name << " " << mode;
    }
  }
  EXPECT_TRUE(fs::is_directory(sub));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"fifo", "sub"}));
  EXPECT_TRUE(fs::is_empty(sub));
}

// Runs body in a child as the user nobody; its exit code is the result.
int as_nobody(const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(DFile, PermissionsOfDirectoryAndFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  struct {
    const char *what;
    bool dir_writable, file_writable, saves;
  } cases[] = {
      // (no recovery copy: the fallback place is not the user's; the save goes ahead)
      {"directory closed, file writable: saved in place", false, true, true},
      {"neither writable", false, false, false},
      {"directory open, file read-only: refused", true, false, false},
  };
  std::string sub = dir + "/sub", target = sub + "/data.dbf";
  std::string old = records(3, 99), data = records(4, 1);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  fs::create_directory(sub);
  for (auto &c : cases) {
    put(target, old);
    ASSERT_EQ(chown(target.c_str(), c.file_writable ? 65534 : 0, 0), 0);
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(chmod(sub.c_str(), c.dir_writable ? 0777 : 0755), 0);
    int code = as_nobody([&] {
      int r = save(target, data);
      if (c.saves) return r == 0 ? 0 : 1;
      return r == -2 && errno == EACCES ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << c.what;
    EXPECT_EQ(slurp(target), c.saves ? data : old) << c.what;
    EXPECT_EQ(names_in(sub), std::set<std::string>{"data.dbf"}) << c.what;
  }
}

// A really full file system, where a small tmpfs can be mounted in a private namespace.
TEST_F(DFile, FullFileSystem) {
  std::string old = records(5, 99);
  pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(77);
    put(file, old);
    int r = save(file, records(2000, 3));
    bool ok = r == -1 && errno == ENOSPC && slurp(file) == old &&
              names_in(dir) == std::set<std::string>{"data.dbf"};
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Makes a hang-up copy of name's data as the program does; 0 when it was made.
int hang_up(const std::string &name, const std::string &data) {
  pc::FILE *f = pc::fopen(name.c_str(), "p");
  if (!f) return -2;
  for (std::size_t at = 0; at < data.size(); at += rec) pc::fwrite(data.data() + at, rec, 1, f);
  return pc::fclose(f);
}

// The name of a data file's copies in the fallback place: its full path, % and / escaped.
std::string escaped(const std::string &path) {
  std::string s;
  for (char c : path) s += c == '%' ? "%25" : c == '/' ? "%2F" : std::string(1, c);
  return s;
}

// Saves data, the test hook ending the process just before its k-th operation as a kill
// at that moment would. True when the save ran to its end first.
bool killed_save(const std::string &path, const std::string &data, int k, bool nobody) {
  pid_t pid = fork();
  if (pid == 0) {
    if (nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    static int left;
    left = k;
    pc::io_fault = [](pc::io_op) {
      if (--left == 0) _exit(9);
      return 0;
    };
    _exit(save(path, data) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another user plants a link at the copy's name in a shared sticky directory, and a file
// of their own beside it: the hang-up copy goes to the next free name, through nothing, and
// neither of theirs counts as a copy at the next start.
TEST_F(DFile, HangUpCopyNeverGoesOverAFileOrThroughALink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::string shared = dir + "/shared", home = dir + "/home", mine = home + "/mine", book = shared + "/book.dbf";
  std::string old = records(3, 99), data = records(2, 1);
  ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  put(book, old);
  put(mine, "the victim's own file, newer than the data file");
  ASSERT_EQ(chown(book.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(mine.c_str(), (book + ".save").c_str()), 0);
  ASSERT_EQ(lchown((book + ".save").c_str(), 65533, 65533), 0);
  put(book + ".save.5", "theirs");
  ASSERT_EQ(chown((book + ".save.5").c_str(), 65533, 65533), 0);
  int code = as_nobody([&] {
    if (pc::fkept(book.c_str())) return 1;
    if (hang_up(book, data) != 0) return 2;
    return pc::fkept(book.c_str()) ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slurp(mine), "the victim's own file, newer than the data file");
  EXPECT_EQ(fs::read_symlink(book + ".save"), mine);
  EXPECT_EQ(slurp(book + ".save.1"), data);
  struct stat st;
  ASSERT_EQ(stat((book + ".save.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(slurp(book), old);
  EXPECT_EQ(names_in(shared), (std::set<std::string>{"book.dbf", "book.dbf.save", "book.dbf.save.1", "book.dbf.save.5"}));
}

// Where the data file's directory is gone or takes no file, the copies go to the fallback
// place, one after the other, and the next start finds them.
TEST_F(DFile, HangUpCopyGoesToTheFallbackPlace) {
  std::string gone = fs::canonical(dir).string() + "/gone", book = gone + "/book.dbf";
  std::string copies = dir + "/state/rostra/" + escaped(book) + ".save";
  fs::create_directory(gone);
  put(book, records(3, 99));
  EXPECT_EQ(load(book), records(3, 99));  // the start, while the directory is there
  fs::remove_all(gone);
  ASSERT_EQ(hang_up(book, records(2, 1)), 0);
  ASSERT_EQ(hang_up(book, records(1, 2)), 0);
  EXPECT_EQ(slurp(copies), records(2, 1));
  EXPECT_EQ(slurp(copies + ".1"), records(1, 2));
  EXPECT_EQ(pc::fkept(book.c_str()), 1);
  struct stat st;
  ASSERT_EQ(stat((dir + "/state/rostra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user who cannot write the directory";
  std::string closed = fs::canonical(dir).string() + "/closed";
  book = closed + "/book.dbf";
  copies = dir + "/state/rostra/" + escaped(book) + ".save";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  fs::remove_all(dir + "/state");
  fs::create_directory(dir + "/state");
  ASSERT_EQ(chown((dir + "/state").c_str(), 65534, 65534), 0);
  fs::create_directory(closed);
  put(book, records(3, 99));
  ASSERT_EQ(chown(book.c_str(), 65534, 65534), 0);
  EXPECT_EQ(as_nobody([&] {
              load(book);
              return hang_up(book, records(2, 1)) == 0 && pc::fkept(book.c_str()) ? 0 : 1;
            }),
            0);
  EXPECT_EQ(slurp(copies), records(2, 1));
  EXPECT_EQ(names_in(closed), std::set<std::string>{"book.dbf"});
}

// Saves killed at every step leave their temporary files; the next start, holding the
// lock, removes them, and only them.
TEST_F(DFile, AStartClearsAwayWhatKilledSavesLeft) {
  std::string old = records(5, 99), data = records(2000, 3);
  std::size_t left_behind = 0;
  for (int k = 1; !killed_save(file, data, k, false); ++k) {
    ASSERT_LT(k, 50) << "the save never ends";
    left_behind = names_in(dir).size() - 1;
    put(file, old);
  }
  ASSERT_GT(left_behind, 2u) << "the kills left nothing to clear away";
  // Not the save's own: a link, a longer name, a save still running, someone else's file.
  ASSERT_EQ(symlink("data.dbf", (dir + "/.data.dbf.Linked").c_str()), 0);
  put(dir + "/.data.dbf.Longer1", "x");
  int running = open((dir + "/.data.dbf.Runnin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);
  std::set<std::string> kept{"data.dbf", ".data.dbf.Linked", ".data.dbf.Longer1", ".data.dbf.Runnin"};
  if (geteuid() == 0) {
    put(dir + "/.data.dbf.Others", "x");
    ASSERT_EQ(chown((dir + "/.data.dbf.Others").c_str(), 65534, 65534), 0);
    kept.insert(".data.dbf.Others");
  }
  // A start that cannot take the lock clears nothing.
  int other = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(load(file), data);
  EXPECT_EQ(names_in(dir).size(), kept.size() + left_behind);
  close(other);
  pc::frelease();
  EXPECT_EQ(load(file), data);
  EXPECT_EQ(names_in(dir), kept);
  close(running);
}

// The user may write the file but not its directory: the save goes in place. On a really
// full disk it fails before it touches the file; killed before any of its steps, it leaves
// the old file whole, the new one whole, or a whole recovery copy in the fallback place.
// Runs in a child with a small tmpfs of its own (a private mount namespace); the child
// says on standard error what went wrong.
int in_place_story(const std::string &dir, const std::string &old, const std::string &data) {
  std::string sub = dir + "/sub", target = sub + "/data.dbf", state = dir + "/state", copies = state + "/rostra";
  auto bad = [](const std::string &what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
  };
  if (mkdir(sub.c_str(), 0755) != 0 || mkdir(state.c_str(), 0700) != 0 || chown(state.c_str(), 65534, 65534) != 0)
    return bad("setting up");
  put(target, old);
  if (chown(target.c_str(), 65534, 65534) != 0 || chmod(target.c_str(), 0644) != 0) return bad("setting up");
  int fill = open((dir + "/filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  std::string block(65536, 'x');
  while (write(fill, block.data(), block.size()) > 0) {
  }
  close(fill);
  if (as_nobody([&] { return save(target, data) == -1 && errno == ENOSPC ? 0 : 1; }) != 0)
    return bad("full disk: the save did not fail with ENOSPC");
  if (slurp(target) != old || names_in(sub) != std::set<std::string>{"data.dbf"})
    return bad("full disk: the old file was touched, or a file left beside it");
  if (fs::exists(copies) && !fs::is_empty(copies)) return bad("full disk: something left in the fallback place");
  unlink((dir + "/filler").c_str());
  for (int k = 1;; ++k) {
    put(target, old);
    bool done = killed_save(target, data, k, true);
    std::string now = slurp(target), at = "killed before step " + std::to_string(k) + ": ";
    bool whole_copy = false, any_copy = false;
    if (fs::exists(copies))
      for (auto &e : fs::directory_iterator(copies))
        if (e.path().filename().string().find(".recover") != std::string::npos)
          any_copy = true, whole_copy = whole_copy || slurp(e.path().string()) == data;
    if (now != old && now != data && !whole_copy)
      return bad(at + "a torn file of " + std::to_string(now.size()) + " bytes and no whole recovery copy");
    if (names_in(sub) != std::set<std::string>{"data.dbf"}) return bad(at + "a file left beside the data file");
    as_nobody([&] { return load(target) == "<none>"; });  // the next start clears leftovers
    if (fs::exists(copies))
      for (auto &e : fs::directory_iterator(copies))
        if (e.path().filename().string()[0] == '.') return bad(at + "a temporary file outlived the next start");
    fs::remove_all(copies);
    if (done) return now == data && !any_copy ? 0 : bad("the finished save left a recovery copy");
    if (k > 60) return bad("the save never ends");
  }
}

TEST_F(DFile, SaveInPlaceIsNeverCutShort) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system and to become another user";
  pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
      _exit(77);
    _exit(in_place_story(dir, records(5, 99), records(2000, 3)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's message above";
}

}  // namespace
