// The batch card writer: new, replaced and removed cards in one commit, a name that appeared
// meanwhile left alone, and a batch killed at each of its steps leaving every card whole
// (old or new), with the temporary files cleared away by the next run; the batch for a
// new directory, built beside it, and what a killed one left there cleared away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "cards/cards.h"
#include "platform/files/dfile_sys.h"
#include "tool_run.h"

namespace {

std::set<std::string> names_in(const std::string &dir) {
  std::set<std::string> s;
  for (const auto &e : std::filesystem::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

// The batch of the tests: a.vcf replaced, b.vcf new, c.vcf removed.
void fill(cardset &s, const std::string &dir) {
  s = cardset();
  s.dir = dir;
  cardset_add(s, "a.vcf", "new a\r\n", true);
  cardset_add(s, "b.vcf", "new b\r\n", false);
  cardset_remove(s, "c.vcf");
}

void start(const temp_dir &d) {
  write_file(d.file("a.vcf"), "old a\r\n");
  write_file(d.file("c.vcf"), "old c\r\n");
}

}  // namespace

TEST(ToolCardset, CommitsNewReplacedAndRemovedCards) {
  temp_dir d;
  start(d);
  cardset s;
  fill(s, d.path);
  ASSERT_TRUE(cardset_commit(s));
  EXPECT_EQ(names_in(d.path), (std::set<std::string>{"a.vcf", "b.vcf"}));
  EXPECT_EQ(read_file(d.file("a.vcf")), "new a\r\n");
  EXPECT_EQ(read_file(d.file("b.vcf")), "new b\r\n");
  EXPECT_TRUE(s.writes[0].done && s.writes[1].done && s.removes[0].done);
  // Many cards at once go through the one-syncfs path.
  cardset many;
  many.dir = d.path;
  for (int i = 0; i < 100; ++i) cardset_add(many, "m" + std::to_string(i) + ".vcf", std::to_string(i), false);
  ASSERT_TRUE(cardset_commit(many));
  EXPECT_EQ(names_in(d.path).size(), 102u);
  EXPECT_EQ(read_file(d.file("m99.vcf")), "99");
}

// A new card whose name another program took meanwhile is not written over; the rest is.
TEST(ToolCardset, NewNameTakenMeanwhileIsLeftAlone) {
  temp_dir d;
  start(d);
  write_file(d.file("b.vcf"), "theirs\r\n");
  cardset s;
  fill(s, d.path);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cardset_commit(s));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("b.vcf"), std::string::npos) << err;
  EXPECT_EQ(read_file(d.file("b.vcf")), "theirs\r\n");
  EXPECT_FALSE(s.writes[1].done);
  EXPECT_TRUE(s.writes[0].done && s.removes[0].done);
  EXPECT_EQ(names_in(d.path), (std::set<std::string>{"a.vcf", "b.vcf"}));
}

// A card another program changed after it was read is neither replaced nor removed.
TEST(ToolCardset, ACardChangedMeanwhileIsLeftAlone) {
  temp_dir d;
  start(d);
  cardset s;
  fill(s, d.path);
  cardset_expect(s, "old c\r\n");  // c.vcf as it was read: still so
  s.writes[0].check = true, s.writes[0].was = "old a\r\n";
  write_file(d.file("a.vcf"), "theirs\r\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cardset_commit(s));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("a.vcf was changed by another program"), std::string::npos) << err;
  EXPECT_EQ(read_file(d.file("a.vcf")), "theirs\r\n");
  EXPECT_FALSE(s.writes[0].done);
  EXPECT_TRUE(s.writes[1].done && s.removes[0].done);
  EXPECT_EQ(names_in(d.path), (std::set<std::string>{"a.vcf", "b.vcf"}));
}

// A card the directory refuses to remove is named with the system's words and stays; the
// rest of the batch goes in, and the batch reports the failure.
TEST(ToolCardset, ACardThatCannotBeRemovedIsNamed) {
  temp_dir d;
  start(d);
  cardset s;
  fill(s, d.path);
  auto refused = +[](const char *) { return errno = EIO, -1; };
  pc::dfio::sys::set("unlink", reinterpret_cast<pc::dfio::sys::fn>(refused));
  testing::internal::CaptureStderr();
  const bool ok = cardset_commit(s);
  std::string err = testing::internal::GetCapturedStderr();
  pc::dfio::sys::reset();
  EXPECT_FALSE(ok);
  EXPECT_NE(err.find("c.vcf: " + std::string(std::strerror(EIO))), std::string::npos) << err;
  EXPECT_EQ(read_file(d.file("c.vcf")), "old c\r\n");
  EXPECT_FALSE(s.removes[0].done);
  EXPECT_TRUE(s.writes[0].done && s.writes[1].done);
  EXPECT_EQ(names_in(d.path), (std::set<std::string>{"a.vcf", "b.vcf", "c.vcf"}));
}

// Killed at each step: every card is its old or its new self, and before the renames the
// directory holds exactly what it held. The next tidy leaves no temporary file.
TEST(ToolCardset, KilledAtEachStep) {
  const char *steps[] = {"written", "durable", "renamed", "renamed:2", "removed", "synced"};
  for (const char *at : steps) {
    SCOPED_TRACE(at);
    temp_dir d;
    start(d);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("ROSTRA_TOOL_KILL_AT", at, 1);
      cardset_kill_hook_from_env();
      cardset s;
      fill(s, d.path);
      cardset_commit(s);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::string a = read_file(d.file("a.vcf"));
    EXPECT_TRUE(a == "old a\r\n" || a == "new a\r\n") << a;
    bool early = std::string(at) == "written" || std::string(at) == "durable";
    if (early) {
      EXPECT_EQ(a, "old a\r\n");
      EXPECT_EQ(read_file(d.file("c.vcf")), "old c\r\n");
    }
    cardset_tidy(d.path);
    std::set<std::string> left = names_in(d.path);
    for (const auto &n : left) EXPECT_EQ(n.find("~rostra-tmp"), std::string::npos) << n;
    if (left.count("b.vcf")) { EXPECT_EQ(read_file(d.file("b.vcf")), "new b\r\n"); }
  }
}

// The tidy takes only the batch's own temporary files, not a user's file that looks alike.
TEST(ToolCardset, TidyTakesOnlyItsOwnFiles) {
  temp_dir d;
  write_file(d.file(".a.vcf.AbC123dEf456~rostra-tmp"), "left by a kill");
  const std::set<std::string> users{".a.vcf.rostra-AbC123", ".a.vcf.AbC123dEf45~rostra-tmp",
                                    ".a.vcf.AbC123dEf4567~rostra-tmp", ".notes.txt.AbC123dEf456~rostra-tmp"};
  for (const auto &n : users) write_file(d.file(n), "the user's");
  cardset_tidy(d.path);
  EXPECT_EQ(names_in(d.path), users);
}

// A batch under way (it holds the directory's shared lock) keeps its temporary files, even
// the ones it has closed: a second run's tidy leaves the directory alone until it ends.
// New cards get the umask's mode, a replaced one keeps its own.
TEST(ToolCardset, ARunningBatchKeepsItsFilesAndModes) {
  temp_dir d;
  start(d);
  chmod(d.file("a.vcf").c_str(), 0664);
  const std::string left = ".b.vcf.AbC123dEf456~rostra-tmp";
  write_file(d.file(left), "a batch's, closed");
  int lock = open(d.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(lock, LOCK_SH), 0);
  cardset_tidy(d.path);
  EXPECT_TRUE(names_in(d.path).count(left));
  close(lock);
  cardset_tidy(d.path);
  EXPECT_FALSE(names_in(d.path).count(left));
  for (mode_t mask : {022, 077}) {
    SCOPED_TRACE(mask);
    start(d);
    std::filesystem::remove(d.file("b.vcf"));
    mode_t was = umask(mask);
    cardset s;
    fill(s, d.path);
    EXPECT_TRUE(cardset_commit(s));
    umask(was);
    struct stat a, b;
    ASSERT_EQ(stat(d.file("a.vcf").c_str(), &a), 0);
    ASSERT_EQ(stat(d.file("b.vcf").c_str(), &b), 0);
    EXPECT_EQ(a.st_mode & 07777, 0664u);
    EXPECT_EQ(b.st_mode & 07777, 0666u & ~mask);
  }
}
// New cards for an empty directory of the run's own: few (each file synced) and many (one
// syncfs), they all arrive and nothing is left beside it. Something that came into it
// meanwhile stays: each card goes in on its own, and one whose name is taken is named.
TEST(ToolCardset, WholeDirectoryTakesTheEmptyOnesPlace) {
  for (int n : {3, 100}) {
    SCOPED_TRACE(n);
    for (bool taken : {false, true}) {
      temp_dir d;
      std::filesystem::create_directory(d.file("book"));
      if (taken) write_file(d.file("book/c1.vcf"), "theirs\r\n");
      cardset s;
      s.dir = d.file("book");
      for (int i = 0; i < n; ++i) cardset_add(s, "c" + std::to_string(i) + ".vcf", "card " + std::to_string(i), false);
      testing::internal::CaptureStderr();
      EXPECT_EQ(cardset_commit_whole(s), !taken);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(names_in(d.path), std::set<std::string>{"book"});
      EXPECT_EQ(names_in(d.file("book")).size(), std::size_t(n));
      EXPECT_EQ(read_file(d.file("book/c0.vcf")), "card 0");
      EXPECT_EQ(read_file(d.file("book/c1.vcf")), taken ? "theirs\r\n" : "card 1");
      EXPECT_EQ(s.writes[1].done, !taken);
      if (taken) { EXPECT_NE(err.find("c1.vcf appeared meanwhile"), std::string::npos) << err; }
    }
  }
}

// What a killed whole-directory batch left beside the directory goes, cards and all; one
// that a running batch holds, one for another directory and anything not a card stay.
TEST(ToolCardset, TidyBesideTakesOnlyWhatKilledBatchesLeft) {
  temp_dir d;
  const std::string left = d.file(".book.AbC123dEf456~rostra-tmp"), held = d.file(".book.XyZ123dEf456~rostra-tmp"),
                    other = d.file(".notes.AbC123dEf456~rostra-tmp"), odd = d.file(".book.QqQ123dEf456~rostra-tmp");
  for (const auto &dir : {left, held, other, odd}) {
    std::filesystem::create_directory(dir);
    write_file(dir + "/a.vcf", "card");
  }
  write_file(odd + "/notes.txt", "the user's");
  int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  cardset_tidy_beside(d.file("book"));
  ::close(fd);
  EXPECT_EQ(names_in(d.path), (std::set<std::string>{".book.XyZ123dEf456~rostra-tmp", ".notes.AbC123dEf456~rostra-tmp",
                                                     ".book.QqQ123dEf456~rostra-tmp"}));
  EXPECT_EQ(names_in(held).size(), 1u);
  EXPECT_EQ(names_in(odd), std::set<std::string>{"notes.txt"});
}
