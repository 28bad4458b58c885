// Data file streams: bytes in = bytes out, whole records on reading, and a save that on any
// failure leaves the old file byte for byte as it was, with no stray file beside it.
#include <sched.h>
#include <sys/mount.h>

#include "dfile_fixture.h"

namespace {

using namespace dft;

TEST_F(DFile, RoundTripKeepsEveryByteValue) {
  std::string data = records(3);  // 0..255 and on: CR, LF, 1Ah and 0 among them
  ASSERT_EQ(save(file, data), 0);
  EXPECT_EQ(slurp(file), data);
  int error = -1;
  EXPECT_EQ(load(file, &error), data);
  EXPECT_EQ(error, 0);
}

// An incomplete record at the end is dropped without an error. The lengths lie on both sides of a
// record boundary: 119 bytes give nothing, 121 give 121 / 120 * 120 = 120, and 250 give 240.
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
  // 12,000,000 bytes in fewer than 1000 writes means more than 12,000 bytes a call on average.
  EXPECT_LT(plan.calls[int(pc::io_op::write)], 1000);
  EXPECT_EQ(load(file), data);
  EXPECT_LT(plan.calls[int(pc::io_op::read)], 20);
}

// Every way a save can fail leaves the old file as it was, and nothing beside it.
TEST_F(DFile, FailedSaveKeepsOldFile) {
  // from is the first call of that kind to fail, counted from 1, and times is how many fail in a
  // row, with -1 for no end. An err of -1 stands for a write that takes fewer bytes than asked and
  // brings no errno of its own.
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
  // 2000 records are 240,000 bytes, so a fault at the 2nd or 3rd write strikes when part of the
  // new data is already out.
  std::string data = records(2000, 3);  // four writes of the write buffer
  for (auto &c : cases) {
    put(file, old);
    fault(c.op, c.err, c.from, c.times);
    errno = 0;
    int r = save(file, data);
    // -2 means that the open failed, -1 a failure after that, up to the rename. Short writes
    // without end are reported as ENOSPC.
    EXPECT_EQ(r, c.op == pc::io_op::open ? -2 : -1) << c.what;
    EXPECT_EQ(errno, c.err > 0 ? c.err : ENOSPC) << c.what;
    EXPECT_EQ(slurp(file), old) << c.what;
    EXPECT_EQ(names_in(dir), std::set<std::string>{"data.dbf"}) << c.what;
    EXPECT_EQ(handler_calls, 0) << c.what << ": an error that will not pass is not retried";
  }
}

// Errors that may pass go to the handler and are retried; then the save goes on.
TEST_F(DFile, PassingErrorsAreRetried) {
  // handler is the number of calls the error handler should get, one for each failed try: two
  // EINTRs on fsync make 2, and the third try passes. A short write does not count as an error;
  // the rest is written without asking.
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

// The write fault never ends here, so something else has to stop the retries: the limit of 15
// handler calls, an Esc, or a handler that answers 0.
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
    // Queued before the save starts, so the key is already waiting at the first retry. The
    // keys_left check below makes sure that the Esc is used up and is not read later as a command.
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

// A rename onto the link's own name would replace the link with a plain file, so the save has to
// find the real file first. The relative target counts from the link's directory a, not from the
// current one.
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
  // The umask belongs to the whole process, so it is put back before the next ASSERT can leave the
  // test.
  umask(old_mask);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Not a regular file: refused at once for reading and writing, never ENOENT, never written.
TEST_F(DFile, NotAFileIsRefused) {
  std::string sub = dir + "/sub", fifo = dir + "/fifo";
  fs::create_directory(sub);
  // A blocking open of a fifo for reading waits for a writer, so an fopen that did not refuse it
  // at once could hang the test.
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

// Root passes over file permissions, so the save runs as another user. An open directory would let
// that user rename a new file over a read-only one; the third case shows that the file's own
// permission still decides.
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
  // The child does the mounting, so the namespace ends with it. It leaves by _exit on both paths,
  // because returning would run the rest of the tests a second time.
  pid_t pid = fork();
  if (pid == 0) {
    // The mounts are made private first, or the tmpfs could spread to the namespace outside. 64k
    // holds the 600 old bytes but not the 240,000 new ones.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(77);
    put(file, old);
    int r = save(file, records(2000, 3));
    // errno is tested first, since slurp and names_in may change it.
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

}  // namespace
