// The copies that wait for the user and the saves that are killed: hang-up copies never
// over a file or through a link and always somewhere, the clearing away of what killed
// saves left, and the save in place that is never cut short.
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>

#include <cstdio>

#include "dfile_fixture.h"

namespace {

using namespace dft;

using DCopies = DFile;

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
TEST_F(DCopies, HangUpCopyNeverGoesOverAFileOrThroughALink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::string shared = dir + "/shared", home = dir + "/home", mine = home + "/mine", book = shared + "/book.dbf";
  std::string old = records(3, 99), data = records(2, 1);
  ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  write_file(book, old);
  write_file(mine, "the victim's own file, newer than the data file");
  ASSERT_EQ(chown(book.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(mine.c_str(), (book + ".save").c_str()), 0);
  ASSERT_EQ(lchown((book + ".save").c_str(), 65533, 65533), 0);
  write_file(book + ".save.5", "theirs");
  ASSERT_EQ(chown((book + ".save.5").c_str(), 65533, 65533), 0);
  int code = as_nobody([&] {
    if (pc::fkept(book.c_str())) return 1;
    if (hang_up(book, data) != 0) return 2;
    return pc::fkept(book.c_str()) ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(mine), "the victim's own file, newer than the data file");
  EXPECT_EQ(fs::read_symlink(book + ".save"), mine);
  EXPECT_EQ(read_file(book + ".save.1"), data);
  struct stat st;
  ASSERT_EQ(stat((book + ".save.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(book), old);
  EXPECT_EQ(names_in(shared), (std::set<std::string>{"book.dbf", "book.dbf.save", "book.dbf.save.1", "book.dbf.save.5"}));
}

// Where the data file's directory is gone or takes no file, the copies go to the fallback
// place, one after the other, and the next start finds them.
TEST_F(DCopies, HangUpCopyGoesToTheFallbackPlace) {
  std::string gone = fs::canonical(dir).string() + "/gone", book = gone + "/book.dbf";
  std::string copies = dir + "/state/rostra/" + escaped(book) + ".save";
  fs::create_directory(gone);
  write_file(book, records(3, 99));
  EXPECT_EQ(load(book), records(3, 99));  // the start, while the directory is there
  fs::remove_all(gone);
  ASSERT_EQ(hang_up(book, records(2, 1)), 0);
  ASSERT_EQ(hang_up(book, records(1, 2)), 0);
  EXPECT_EQ(read_file(copies), records(2, 1));
  EXPECT_EQ(read_file(copies + ".1"), records(1, 2));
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
  write_file(book, records(3, 99));
  ASSERT_EQ(chown(book.c_str(), 65534, 65534), 0);
  EXPECT_EQ(as_nobody([&] {
              load(book);
              return hang_up(book, records(2, 1)) == 0 && pc::fkept(book.c_str()) ? 0 : 1;
            }),
            0);
  EXPECT_EQ(read_file(copies), records(2, 1));
  EXPECT_EQ(names_in(closed), std::set<std::string>{"book.dbf"});
}

// Each place failing in turn: the data file's directory gone, the fallback place a file,
// the home directory a file, the temporary directory a file, the system's temporary folder
// a file. The copy goes to the next place each time, made afresh and the user's alone, and
// a start with another TMPDIR finds it; when none is left, the loss is reported (to the
// system log) with the data file's name.
std::string lost_name;
int lost_errno;
void catch_lost(const char *name, int e) { lost_name = name, lost_errno = e; }

TEST_F(DCopies, HangUpCopyTriesEveryPlaceInTurn) {
  const std::string root = fs::canonical(dir).string(), gone = root + "/gone", book = gone + "/book.dbf";
  const std::string stem = escaped(book), home = root + "/home", tmp = root + "/tmp";
  fs::create_directory(gone);
  fs::create_directory(home);
  fs::create_directory(tmp);
  write_file(book, records(3, 99));
  EXPECT_EQ(load(book), records(3, 99));  // the start, while the directory is there
  fs::remove_all(gone);
  write_file(dir + "/state", "a file where the fallback place's parent should be");
  const std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  setenv("TMPDIR", tmp.c_str(), 1);
  auto *log = pc::copy_lost;
  pc::copy_lost = catch_lost;
  lost_name.clear();

  ASSERT_EQ(hang_up(book, records(2, 1)), 0);
  EXPECT_EQ(read_file(home + "/" + stem + ".save"), records(2, 1));
  EXPECT_EQ(pc::fkept(book.c_str()), 1);
  fs::remove(home + "/" + stem + ".save");

  fs::remove_all(home);
  write_file(home, "a file where the home directory should be");
  ASSERT_EQ(hang_up(book, records(1, 2)), 0);
  std::string made;
  for (const auto &n : names_in(tmp)) made = tmp + "/" + n;
  ASSERT_EQ(names_in(tmp).size(), 1u);
  EXPECT_EQ(read_file(made + "/" + stem + ".save"), records(1, 2));
  struct stat st;
  ASSERT_EQ(lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(pc::fkept(book.c_str()), 1);
  EXPECT_EQ(lost_name, "");

  setenv("TMPDIR", (root + "/elsewhere").c_str(), 1);  // a start with another TMPDIR
  EXPECT_EQ(pc::fkept(book.c_str()), 1);
  EXPECT_EQ(names_in(system_tmp).size(), 1u) << "the temporary folder noted where every start looks";
  setenv("TMPDIR", tmp.c_str(), 1);
  fs::remove(made + "/" + stem + ".save");

  fs::remove_all(tmp);
  write_file(tmp, "a file where the temporary directory should be");
  std::string shared;
  for (const auto &n : names_in(system_tmp)) shared = system_tmp + "/" + n;
  // Planted beside it, of the same pattern: a link to another folder of the user's, and
  // (with root to play another user) a folder of someone else's. Neither takes the copy.
  const std::string own = "rostra-" + std::to_string(geteuid()) + "-", elsewhere = root + "/elsewhere-dir";
  fs::create_directory(elsewhere);
  ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (system_tmp + "/" + own + "AAAAAA").c_str()), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir((system_tmp + "/" + own + "BBBBBB").c_str(), 0700), 0);
    ASSERT_EQ(chown((system_tmp + "/" + own + "BBBBBB").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(hang_up(book, records(1, 4)), 0);
  EXPECT_EQ(read_file(shared + "/" + stem + ".save"), records(1, 4));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  if (geteuid() == 0) EXPECT_TRUE(fs::is_empty(system_tmp + "/" + own + "BBBBBB"));
  fs::remove(shared + "/" + stem + ".save");

  fs::remove_all(system_tmp);
  write_file(system_tmp, "a file where the system's temporary folder should be");
  EXPECT_EQ(hang_up(book, records(1, 3)), -1);
  EXPECT_EQ(lost_name, book);
  EXPECT_NE(lost_errno, 0);
  pc::copy_lost = log;
  unsetenv("TMPDIR");
  setenv("HOME", old_home.c_str(), 1);
}

// Saves killed at every step leave their temporary files; the next start, holding the
// lock, removes them, and only them.
TEST_F(DCopies, AStartClearsAwayWhatKilledSavesLeft) {
  std::string old = records(5, 99), data = records(2000, 3);
  std::size_t left_behind = 0;
  for (int k = 1; !killed_save(file, data, k, false); ++k) {
    ASSERT_LT(k, 50) << "the save never ends";
    left_behind = names_in(dir).size() - 1;
    write_file(file, old);
  }
  ASSERT_GT(left_behind, 2u) << "the kills left nothing to clear away";
  // Not the save's own: a link with the mark, a save still running, someone else's file,
  // and the user's own files of names like the temporary files' (an older shape among them).
  const std::string mark = "~rostra-tmp", looks = ".data.dbf.Ab3dE5fG7hJ9" + mark;
  ASSERT_EQ(symlink("data.dbf", (dir + "/.data.dbf.Linked000000" + mark).c_str()), 0);
  std::set<std::string> kept{"data.dbf", ".data.dbf.Linked000000" + mark, ".data.dbf.Runnin000000" + mark};
  const std::string user_files[] = {".data.dbf.backup", ".data.dbf.rostra-backup", ".data.dbf.rostra-Ab3dE5",
                                    ".data.dbf.Ab3dE5" + mark, ".data.dbf.Ab3dE5fG7hJ9K" + mark, looks + "~",
                                    ".data.dbf.Ab3dE5fG7h-9" + mark, ".data.dbf.Ab3dE5fG7hJ9~rostra-TMP",
                                    "data.dbf.Ab3dE5fG7hJ9" + mark, ".other.dbf.Ab3dE5fG7hJ9" + mark};
  for (const std::string &name : user_files) {
    write_file(dir + "/" + name, "x");
    kept.insert(name);
  }
  int running = open((dir + "/.data.dbf.Runnin000000" + mark).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);
  if (geteuid() == 0) {
    write_file(dir + "/.data.dbf.Others000000" + mark, "x");
    ASSERT_EQ(chown((dir + "/.data.dbf.Others000000" + mark).c_str(), 65534, 65534), 0);
    kept.insert(".data.dbf.Others000000" + mark);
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

// Faults for a save in place without a user who cannot write the directory: the first
// open (the new file beside) is refused; then the kth operation of one kind fails with err,
// or (err 0) ends the process as a kill would.
struct in_place_fault {
  pc::io_op op;
  int k, err;
  int seen[int(pc::io_op::count)];
};
in_place_fault ipf;
int in_place_hook(pc::io_op op) {
  int n = ++ipf.seen[int(op)];
  if (op == pc::io_op::open && n == 1) return EACCES;
  if (op != ipf.op || n != ipf.k) return 0;
  if (ipf.err == 0) _exit(9);
  return ipf.err;
}
void plan_in_place(pc::io_op op, int k, int err) {
  ipf = in_place_fault{op, k, err, {}};
  pc::io_fault = in_place_hook;
}

// A save in place killed after the file was complete, before its copy went, leaves a copy
// equal to the file: the next start removes it without a word. A copy that a failed save
// of the run left goes with the run's next save that succeeds.
TEST_F(DCopies, RecoveryCopiesGoOnceTheListIsSafe) {
  const std::string old = records(5, 99), data = records(300, 3), copy_dir = dir + "/state/rostra";
  auto recovery_copies = [&] {
    std::set<std::string> out;
    if (fs::exists(copy_dir))
      for (const auto &n : names_in(copy_dir))
        if (n.find(".recover") != std::string::npos) out.insert(n);
    return out;
  };
  write_file(file, old);
  EXPECT_EQ(load(file), old);
  pc::frelease();
  pid_t pid = fork();
  if (pid == 0) {
    plan_in_place(pc::io_op::remove, 1, 0);  // killed as the copy is being removed
    _exit(save(file, data) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "killed at the removal of the copy";
  ASSERT_EQ(read_file(file), data);
  ASSERT_EQ(recovery_copies().size(), 1u);
  EXPECT_EQ(pc::fkept(file.c_str()), 2);
  EXPECT_EQ(load(file), data);  // the next start
  EXPECT_EQ(recovery_copies(), std::set<std::string>{});
  EXPECT_EQ(pc::fkept(file.c_str()), 0);

  plan_in_place(pc::io_op::fsync, 2, EIO);  // the data file's own fsync: the file may be torn
  EXPECT_EQ(save(file, old), -1);
  EXPECT_EQ(recovery_copies().size(), 1u);
  EXPECT_EQ(pc::fkept(file.c_str()), 2);
  plan_in_place(pc::io_op::count, 0, 0);
  EXPECT_EQ(save(file, data), 0);
  pc::io_fault = nullptr;
  EXPECT_EQ(recovery_copies(), std::set<std::string>{});
  EXPECT_EQ(pc::fkept(file.c_str()), 0);
  EXPECT_EQ(read_file(file), data);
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
  write_file(target, old);
  if (chown(target.c_str(), 65534, 65534) != 0 || chmod(target.c_str(), 0644) != 0) return bad("setting up");
  int fill = open((dir + "/filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  std::string block(65536, 'x');
  while (write(fill, block.data(), block.size()) > 0) {
  }
  close(fill);
  if (as_nobody([&] { return save(target, data) == -1 && errno == ENOSPC ? 0 : 1; }) != 0)
    return bad("full disk: the save did not fail with ENOSPC");
  if (read_file(target) != old || names_in(sub) != std::set<std::string>{"data.dbf"})
    return bad("full disk: the old file was touched, or a file left beside it");
  if (fs::exists(copies) && !fs::is_empty(copies)) return bad("full disk: something left in the fallback place");
  unlink((dir + "/filler").c_str());
  for (int k = 1;; ++k) {
    write_file(target, old);
    bool done = killed_save(target, data, k, true);
    std::string now = read_file(target), at = "killed before step " + std::to_string(k) + ": ";
    bool whole_copy = false, any_copy = false;
    if (fs::exists(copies))
      for (auto &e : fs::directory_iterator(copies))
        if (e.path().filename().string().find(".recover") != std::string::npos)
          any_copy = true, whole_copy = whole_copy || read_file(e.path().string()) == data;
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

TEST_F(DCopies, SaveInPlaceIsNeverCutShort) {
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
