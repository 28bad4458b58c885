// The real program in a terminal: saving, leaving with and without changes, the hang-up
// copy, a second program on the same file, moving through the list, and the clock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture.h"
#include "vt.h"

namespace {
std::string book(int n) { return e2e::book(n, "Name", 10); }

using Program = e2e::test;

TEST_F(Program, DeleteSaveAndLeave) {
  write(book(3));
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  EXPECT_EQ(s.text(2, 7, 6), "Name10");
  s.type("D");
  ASSERT_TRUE(s.wait_cell(2, 7, U'N'));
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.text(2, 7, 6), "Name11");
  s.type("S");
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(read(), book(3).substr(RECLEN));
  s.key("Esc");  // saved: no question
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST_F(Program, EscAfterAChangeAsks) {
  for (const char *answer : {"n", "Y"}) {
    write(book(3));
    vt::session s(ROSTRA_BIN, opts());
    started(s);
    s.type("D");
    s.key("Esc");
    ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
    vt::cell c = s.at(25, 16);
    EXPECT_EQ(c.fg, 10);
    EXPECT_EQ(c.bg, 5);
    s.type(answer);
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(read(), answer[0] == 'n' ? book(3) : book(3).substr(RECLEN)) << answer;
  }
}

TEST_F(Program, PagesThroughTheList) {
  write(book(30));
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.key("PgDn");
  ASSERT_TRUE(s.wait_text("Name24")) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.text(2, 7, 6), "Name24");
  EXPECT_EQ(s.at(2, 7).bg, 7);  // the bar on the first line
  s.key("Up");
  ASSERT_TRUE(s.wait_text("Name23"));
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.text(2, 7, 6), "Name23");
  EXPECT_EQ(s.text(2, 8, 6), "Name24");
  EXPECT_EQ(s.at(2, 8).bg, 0);
  s.key("PgUp");
  s.key("PgUp");
  ASSERT_TRUE(s.wait_text("Top of Data.")) << s.dump();
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

// The clock's text at the local time t (in ns since the epoch), by the BIOS count.
std::string clock_text_at(long long t) {
  const std::time_t s = static_cast<std::time_t>(t / 1000000000);
  std::tm lt{};
  localtime_r(&s, &lt);
  const long long sec = lt.tm_hour * 3600LL + lt.tm_min * 60LL + std::min(lt.tm_sec, 59);
  const long long count = (sec * 1573040 + t % 1000000000 * 1573040 / 1000000000) / 86400;
  const long long minutes = count / 1092;
  char b[64];
  std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld", minutes / 60, minutes % 60, count % 1092 * 10 / 182);
  return b;
}

// The clock runs, and shows the local time: in a zone five and a half hours from UTC.
TEST_F(Program, TheClockRuns) {
  const char *tz_before = std::getenv("TZ");
  const std::string tz_kept = tz_before ? tz_before : "";
  setenv("TZ", "ROS-5:30", 1);
  tzset();
  write(book(1));
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  std::string first = s.text(72, 2, 8);
  EXPECT_EQ(first[2], ':');
  EXPECT_EQ(s.at(72, 2).fg, 6);
  bool changed = false;
  for (int i = 0; i < 30 && !changed; ++i) {
    s.quiet(100, 200);
    changed = s.text(72, 2, 8) != first;
  }
  EXPECT_TRUE(changed) << first;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long t = now.tv_sec * 1000000000LL + now.tv_nsec;
  const std::string shown = s.text(72, 2, 8);
  bool of_now = false;  // shown within the last few seconds
  for (long long back = 0; back <= 3000000000LL && !of_now; back += 10000000) of_now = clock_text_at(t - back) == shown;
  EXPECT_TRUE(of_now) << shown << " at " << clock_text_at(t);
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
  if (tz_before) setenv("TZ", tz_kept.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(Program, HangUpKeepsUnsavedChangesBesideTheFile) {
  for (int sig : {SIGHUP, SIGTERM}) {
    write(book(3));
    std::remove(path("data.dbf.save").c_str());
    vt::session s(ROSTRA_BIN, opts());
    started(s);
    s.type("D");
    ASSERT_TRUE(s.quiet());
    kill(s.pid(), sig);
    EXPECT_EQ(s.wait_exit(), 128 + sig);
    EXPECT_EQ(read(), book(3));
    EXPECT_EQ(read("data.dbf.save"), book(3).substr(RECLEN));
    struct stat st;
    ASSERT_EQ(stat(path("data.dbf.save").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(vt::left_alt_screen(s.raw()));
  }
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  EXPECT_TRUE(s.wait_text("Unsaved changes in .save file.")) << s.dump();
}

TEST_F(Program, ASecondProgramOnTheSameFileCannotSave) {
  write(book(3));
  vt::session first(ROSTRA_BIN, opts());
  started(first);
  vt::session second(ROSTRA_BIN, opts());
  started(second);
  EXPECT_TRUE(second.wait_text("File in use. Changes not saved.")) << second.dump();
  second.type("DS");
  second.key("Esc");
  ASSERT_TRUE(second.wait_text("Save the changes in Disk? (Y/N)"));
  second.type("y");
  ASSERT_TRUE(second.wait_text("File in use. Changes not saved."));
  second.key("Esc");
  ASSERT_TRUE(second.wait_text("Save the changes in Disk? (Y/N)"));
  second.type("n");
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(read(), book(3));
  first.type("DS");
  first.key("Esc");
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_EQ(read(), book(3).substr(RECLEN));
}

// Leaving with Y over a file that another program rewrote asks once more; N keeps the
// program running with the changes unsaved, and Y then saves over the other program's file.
TEST_F(Program, LeavingOverAFileAnotherProgramChangedAsksFirst) {
  write(book(3));
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.type("D");
  ASSERT_TRUE(s.quiet());
  const std::string theirs = e2e::book(5, "Other");
  write(theirs);
  for (const char *answer : {"n", "y"}) {
    s.key("Esc");
    ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
    s.type("y");
    ASSERT_TRUE(s.wait_text("File changed. Save anyway (Y/N)")) << s.dump();
    s.type(answer);
  }
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(read(), book(3).substr(RECLEN));
}
}  // namespace
