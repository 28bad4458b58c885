// The data file service's system calls, each reachable through its table: a failing stand-in
// for calls that the operation hook does not reach on its own, and what the service makes of
// it; and descriptors 0 to 2 that a data file never takes.
#include <sys/file.h>
#include <sys/wait.h>

#include "dfile_fixture.h"
#include "platform/files/dfile_sys.h"

namespace {

using namespace dft;

class DSys : public DFile {
 protected:
  void TearDown() override {
    pc::dfio::sys::reset();
    DFile::TearDown();
  }
};

int stand_in_calls;

// A close that fails as Linux's may: the descriptor goes all the same.
int close_fails(int fd) {
  ++stand_in_calls;
  ::close(fd);
  errno = EIO;
  return -1;
}
int ftruncate_fails(int, off_t) {
  ++stand_in_calls;
  errno = EIO;
  return -1;
}
int fsync_fails_on_directories(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ++stand_in_calls;
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}
// Refuses the read-only open that takes the lock on the file a save replaces.
int open_for_lock_fails(const char *path, int flags, mode_t mode) {
  if (flags == (O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    ++stand_in_calls;
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

// The operation hook's plan: where in_place, the directory refuses the new file beside (the
// first open) and the save goes in place; where full_disk, its room cannot be had; the
// calls of kind fail with err.
struct {
  bool in_place, full_disk;
  pc::io_op kind;
  int err, opens;
} hook;
int planned(pc::io_op op) {
  if (hook.in_place && op == pc::io_op::open && ++hook.opens == 1) return EACCES;
  if (hook.full_disk && op == pc::io_op::allocate) return ENOSPC;
  if (op != hook.kind) return 0;
  ++stand_in_calls;
  return hook.err;
}

template <class F>
pc::dfio::sys::fn as_fn(F f) {
  return reinterpret_cast<pc::dfio::sys::fn>(f);
}

// Each call failed through the table (call, stand_in) or through the operation hook (kind).
TEST_F(DSys, FaultsReachCallsOutsideTheRetryRule) {
  constexpr auto none = pc::io_op::count;
  struct {
    const char *what, *call;
    pc::dfio::sys::fn stand_in;
    pc::io_op kind;
    int fail_with;
    bool in_place, full_disk;
    int result, err;  // of the save
    bool old_kept;    // else the new list is the file's or a recovery copy's
  } cases[] = {
      {"the new file's close", "close", as_fn(close_fails), none, 0, false, false, -1, EIO, true},
      {"the lock's open: the save goes on", "open", as_fn(open_for_lock_fails), none, 0, false, false, 0, 0, false},
      {"the directory's fsync: the save is done", "fsync", as_fn(fsync_fails_on_directories), none, 0, false, false,
       0, 0, false},
      {"the cut to length in place", "ftruncate", as_fn(ftruncate_fails), none, 0, true, false, -1, EIO, false},
      {"the length put back in place", "ftruncate", as_fn(ftruncate_fails), none, 0, true, true, -1, ENOSPC, true},
      {"hook: the in-place file's close", nullptr, nullptr, pc::io_op::close, EIO, true, false, -1, EIO, false},
      {"hook: the lock's open", nullptr, nullptr, pc::io_op::lock_open, EACCES, false, false, 0, 0, false},
      {"hook: the directory's fsync", nullptr, nullptr, pc::io_op::sync_dir, EIO, false, false, 0, 0, false},
      {"hook: the length put back", nullptr, nullptr, pc::io_op::truncate, EIO, true, true, -1, ENOSPC, true},
  };
  const std::string old = records(50, 99), data = records(20, 3);
  for (auto &c : cases) {
    write_file(file, old);
    int held = ::open(file.c_str(), O_RDONLY);  // another program's lock: only its open fails
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    bool lock_case = c.kind == pc::io_op::lock_open || (c.call && std::string(c.call) == "open");
    if (!lock_case) ::close(held), held = -1;
    stand_in_calls = 0;
    hook = {c.in_place, c.full_disk, c.kind, c.fail_with, 0};
    pc::io_fault = planned;
    if (c.call) { ASSERT_TRUE(pc::dfio::sys::set(c.call, c.stand_in)) << c.what; }
    errno = 0;
    int r = save(file, data), e = errno;
    pc::dfio::sys::reset();
    pc::io_fault = nullptr;
    if (held >= 0) ::close(held);
    EXPECT_GT(stand_in_calls, 0) << c.what << ": the fault did not reach the call";
    EXPECT_EQ(r, c.result) << c.what;
    if (r) {
      EXPECT_EQ(e, c.err) << c.what;
    }
    if (c.old_kept) {
      EXPECT_EQ(read_file(file), old) << c.what;
    } else {
      EXPECT_TRUE(read_file(file) == data || pc::fkept(file.c_str()) == 2) << c.what;
    }
    EXPECT_EQ(names_in(dir).count("data.dbf"), 1u) << c.what;
    for (auto &n : names_in(dir)) EXPECT_EQ(n.find("~rostra-tmp"), std::string::npos) << c.what << ": " << n;
    pc::frelease();
  }
}

// With the standard descriptors closed, neither a load nor a save takes one of them.
TEST_F(DSys, DataFileNeverTakesStandardDescriptors) {
  write_file(file, records(5));
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    pc::FILE *f = pc::fopen(file.c_str(), "r");
    bool ok = f != nullptr;
    for (int fd = 0; fd <= 2; ++fd) ok = ok && ::fcntl(fd, F_GETFD) == -1;
    if (f) pc::fclose(f);
    ok = ok && save(file, records(7)) == 0;
    for (int fd = 0; fd <= 2; ++fd) ok = ok && ::fcntl(fd, F_GETFD) == -1;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(file), records(7));
}

}  // namespace
