// The file service's face for other whole files: its retry policy, a regular file read up
// to a limit, a directory listed and closed however the walk ends, the clearing away of
// marked temporary files, directories made on the way, and a directory's lock.
#include <sys/file.h>
#include <sys/stat.h>

#include "dfile_fixture.h"
#include "platform/files/dfile_sys.h"
#include "platform/files/dplace.h"

namespace {

using namespace dft;
using pc::dfio::got;

class DPlace : public DFile {
 protected:
  void TearDown() override {
    pc::dfio::sys::reset();
    pc::dfile_reset();
    DFile::TearDown();
  }
};

int waits;
bool wait_answer;
bool counting_wait(int) { return ++waits, wait_answer; }

// Open descriptors of this process.
int open_fds() {
  int n = 0;
  for (auto &e : fs::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

// A policy of its own: its bound and its answer decide, the critical-error handler is never
// asked; the service's reset gives the programs' policy back.
TEST_F(DPlace, RetryPolicyDecides) {
  const struct { const char *what; int tries, failures; bool answer; int result, waits; } cases[] = {
      {"errors that pass in time", 3, 2, true, 0, 2},
      {"errors for ever: bounded", 3, -1, true, -1, 3},
      {"the wait says no", 3, -1, false, -1, 1},
  };
  for (const auto &c : cases) {
    pc::fretry({.tries = c.tries, .wait = counting_wait});
    waits = handler_calls = 0;
    wait_answer = c.answer;
    write_file(file, records(2));
    fault(pc::io_op::write, EAGAIN, 1, c.failures);
    EXPECT_EQ(save(file, records(5)), c.result) << c.what;
    EXPECT_EQ(waits, c.waits) << c.what;
    EXPECT_EQ(handler_calls, 0) << c.what;
  }
  pc::dfile_reset();
  fault(pc::io_op::write, EAGAIN, 1, 1);
  EXPECT_EQ(save(file, records(5)), 0);
  EXPECT_EQ(handler_calls, 1) << "the programs' policy: the critical-error handler";
}

ssize_t read_fails(int, void *, std::size_t) { return errno = EIO, -1; }

// Only a regular file is read, never through a link or waiting on a pipe, and never past
// the limit.
TEST_F(DPlace, ReadRegularFile) {
  write_file(dir + "/card", "BEGIN:VCARD");
  symlink("card", (dir + "/link").c_str());
  mkfifo((dir + "/pipe").c_str(), 0600);
  const struct { const char *what, *name; std::size_t limit; got result; const char *bytes; } cases[] = {
      {"a file", "card", 11, got::whole, "BEGIN:VCARD"},
      {"a file past the limit", "card", 10, got::too_large, ""},
      {"a link to it", "link", 100, got::not_regular, ""},
      {"a pipe", "pipe", 100, got::not_regular, ""},
      {"a directory", ".", 100, got::not_regular, ""},
      {"no such file", "none", 100, got::not_regular, ""},
  };
  int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const int fds = open_fds();
  for (const auto &c : cases) {
    std::string out = "old";
    struct stat st;
    EXPECT_EQ(pc::dfio::read_regular(dirfd, c.name, c.limit, out, st), c.result) << c.what;
    if (c.result == got::whole) {
      EXPECT_EQ(out, c.bytes) << c.what;
    }
    EXPECT_EQ(open_fds(), fds) << c.what << ": a descriptor left open";
  }
  pc::dfio::sys::set("read", reinterpret_cast<pc::dfio::sys::fn>(read_fails));
  std::string out;
  struct stat st;
  errno = 0;
  EXPECT_EQ(pc::dfio::read_regular(dirfd, "card", 100, out, st), got::failed);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(open_fds(), fds);
  ::close(dirfd);
}

int open_refused(const char *, int, mode_t) { return errno = EACCES, -1; }

// Every entry until the walk says stop; the directory closed on every way out; its open
// through the table.
TEST_F(DPlace, ListingClosesItself) {
  for (const char *n : {"a", "b", "c"}) write_file(dir + "/" + n, "x");
  const int fds = open_fds();
  std::set<std::string> seen;
  EXPECT_TRUE(pc::dfio::each_entry(dir, [&](int, const std::string &e) { return seen.insert(e), false; }));
  EXPECT_EQ(seen, (std::set<std::string>{".", "..", "a", "b", "c"}));
  int calls = 0;
  EXPECT_TRUE(pc::dfio::each_entry(dir, [&](int, const std::string &) { return ++calls == 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_THROW(pc::dfio::each_entry(dir, [](int, const std::string &) -> bool { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(open_fds(), fds);
  errno = 0;
  EXPECT_FALSE(pc::dfio::each_entry(dir + "/none", [](int, const std::string &) { return false; }));
  EXPECT_EQ(errno, ENOENT);
  pc::dfio::sys::set("open", reinterpret_cast<pc::dfio::sys::fn>(open_refused));
  EXPECT_FALSE(pc::dfio::each_entry(dir, [](int, const std::string &) { return false; }));
}

bool vcf_stem(const std::string &stem) { return stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".vcf") == 0; }

// Marked temporary files of the stems asked for go, unless a writer still holds one; the
// user's own files that merely look like them stay.
TEST_F(DPlace, ClearsMarkedTemporaries) {
  std::string left, held, other;
  int fd = pc::dfio::write_temp(dir + "/", "a.vcf", "x", 1, left, false);
  ASSERT_GE(fd, 0);
  pc::dfio::close_fd(fd);
  int holding = pc::dfio::write_temp(dir + "/", "b.vcf", "x", 1, held);
  ASSERT_GE(holding, 0);
  fd = pc::dfio::write_temp(dir + "/", "state", "x", 1, other, false);
  pc::dfio::close_fd(fd);
  write_file(dir + "/.c.vcf.backup~rostra-tmp", "mine");
  pc::dfio::clear_temps_if(dir + "/", vcf_stem);
  std::set<std::string> want = {pc::dfio::base_name(held), pc::dfio::base_name(other), ".c.vcf.backup~rostra-tmp"};
  EXPECT_EQ(names_in(dir), want);
  pc::dfio::clear_temps(dir + "/", "state");
  want.erase(pc::dfio::base_name(other));
  EXPECT_EQ(names_in(dir), want);
  pc::dfio::close_fd(holding);
}

// Every missing directory on the way, private; one there already is no failure, a file on
// the way is.
TEST_F(DPlace, MakesDirectoriesOnTheWay) {
  EXPECT_TRUE(pc::dfio::make_dirs(dir + "/a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir + "/a/b/c"));
  struct stat st;
  ASSERT_EQ(::stat((dir + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(pc::dfio::make_dirs(dir + "/a/b/"));
  write_file(dir + "/f", "x");
  errno = 0;
  EXPECT_FALSE(pc::dfio::make_dirs(dir + "/f/g"));
  EXPECT_EQ(errno, ENOTDIR);
}

// A batch's shared lock keeps a clearing run's exclusive one away, without waiting.
TEST_F(DPlace, DirectoryLock) {
  int shared = pc::dfio::lock_dir(dir, false);
  ASSERT_GE(shared, 0);
  errno = 0;
  EXPECT_EQ(pc::dfio::lock_dir(dir, true), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  pc::dfio::close_fd(shared);
  int exclusive = pc::dfio::lock_dir(dir, true);
  EXPECT_GE(exclusive, 0);
  pc::dfio::close_fd(exclusive);
}

}  // namespace
