// Faults from outside the program: killed in the middle of a save, a storm of resizes while
// typing, and data file names that are not plain files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fixture.h"
#include "vt.h"

namespace {
// n records named N00000000 and on, all of one Ann of Springfield.
std::string book(int n) {
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * RECLEN);
  record r = record("", "Ann").categ("FRI").phone("(555)123-4567").addr1("1 Main Street").addr2("Springfield")
                 .udate("12/01/26");
  char name[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "N%08d", i);
    s += r.lname(name);
  }
  return s;
}

using Faults = e2e::test;

// Killed at any moment of a save, the data file is the old one or the new one, whole, and
// nothing of the killed saves outlives the next start.
TEST_F(Faults, KilledDuringASaveLeavesTheOldFileOrTheNew) {
  const std::string old_file = book(100000), new_file = old_file.substr(RECLEN);
  int saw_old = 0, saw_new = 0;
  for (int i = 0; i < 12; ++i) {
    write(old_file);
    vt::session s(ROSTRA_BIN, opts());
    ASSERT_TRUE(s.wait_text("N00000000", 20000)) << s.dump();
    ASSERT_TRUE(s.quiet(100, 20000));
    s.type("D");
    ASSERT_TRUE(s.wait_text("N00000001"));
    s.type("S");
    std::this_thread::sleep_for(std::chrono::milliseconds(i * 7));
    kill(s.pid(), SIGKILL);
    EXPECT_EQ(s.wait_exit(), 128 + SIGKILL);
    std::string now = read();
    ASSERT_TRUE(now == old_file || now == new_file) << "after " << i * 7 << " ms: " << now.size() << " bytes";
    (now == old_file ? saw_old : saw_new)++;
  }
  std::printf("killed during a save: %d times the old file, %d times the new one\n", saw_old, saw_new);
  // The next start clears away the temporary files that the killed saves left.
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
  std::string names;
  for (auto &e : std::filesystem::directory_iterator(dir_)) names += e.path().filename().string() + " ";
  EXPECT_EQ(names, "data.dbf ");
}

// Dozens of resizes while a form is open, some below 80 x 25: nothing typed is lost and
// the screen ends right.
TEST_F(Faults, ResizeStormLosesNothingTyped) {
  write(book(3));
  vt::session s(ROSTRA_BIN, opts());
  ASSERT_TRUE(s.wait_text("Address/Phone Data Base")) << s.dump();
  s.type("A");
  ASSERT_TRUE(s.wait_text("Add / Insert"));
  const std::string name = "Stormy", first = "Weather";
  for (int i = 0; i < 40; ++i) {
    s.resize(i % 3 == 0 ? 70 : 100, i % 2 ? 20 : 30);
    if (i < static_cast<int>(name.size())) s.type(name.substr(i, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  s.resize(80, 25);
  s.key("Tab");
  s.type(first);
  ASSERT_TRUE(s.wait_text(first)) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.text(50, 9, 10), "Stormy    ");
  EXPECT_EQ(s.text(1, 1, 1), "╔");
  EXPECT_EQ(s.text(80, 24, 1), "╝");
  s.key("F3");
  ASSERT_TRUE(s.wait_text("Stormy    Weather")) << s.dump();
  s.type("S");
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(read().find("Stormy    Weather        "), std::string::npos);
}

// Names that are no plain data file get the program's own messages, never a hang, and are
// never written through.
TEST_F(Faults, DataFileNamesThatAreNoPlainFile) {
  mkdir(path("dir.dbf").c_str(), 0755);
  mkfifo(path("fifo.dbf").c_str(), 0644);
  for (const char *name : {"dir.dbf", "fifo.dbf", "/dev/null"}) {
    vt::session s(ROSTRA_BIN, opts(name));
    ASSERT_TRUE(s.wait_text("Cannot read Address/Phone file.")) << name << "\n" << s.dump();
    s.type("S");
    ASSERT_TRUE(s.wait_text("Check and get ready to write.")) << name;
    s.key("Esc");
    EXPECT_EQ(s.wait_exit(), 0);
  }
  struct stat st;
  ASSERT_EQ(stat(path("fifo.dbf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  for (const char *name : {"-x", "\xe9t\xe9.dbf"}) {  // a leading dash, a name in Latin-1
    vt::session s(ROSTRA_BIN, opts(name));
    ASSERT_TRUE(s.wait_text("Address/Phone file empty.")) << name;
    s.type("S");
    s.key("Esc");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(stat(path(name).c_str(), &st), 0) << name;
  }
}
}  // namespace

namespace {
// A fatal fault still gives the terminal back before the program dies.
TEST_F(Faults, FatalFaultGivesTheTerminalBack) {
  write(book(3));
  for (int sig : {SIGSEGV, SIGFPE, SIGABRT}) {
    vt::session s(ROSTRA_BIN, opts());
    started(s);
    kill(s.pid(), sig);
    EXPECT_NE(s.wait_exit(), 0) << sig;
    EXPECT_TRUE(vt::left_alt_screen(s.raw())) << sig;
    EXPECT_TRUE(vt::cursor_shown_at_end(s.raw())) << sig;
    EXPECT_TRUE(vt::same_termios(s.termios_at_start(), s.termios_now())) << sig;
  }
}
}  // namespace
