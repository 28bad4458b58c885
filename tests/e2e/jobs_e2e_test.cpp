// Job control and the way out: stop and continue give the terminal back and take it again,
// Ctrl-Z and Ctrl-C typed while the program ends do no harm, and every way out leaves a
// terminal without an alternate screen blank.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixture.h"
#include "vt.h"

namespace {

using Jobs = e2e::test;

bool keypad_on(const std::string &raw) { return raw.rfind("\x1b[?1h") != std::string::npos && raw.rfind("\x1b[?1h") > raw.rfind("\x1b[?1l"); }

TEST_F(Jobs, StopGivesTheTerminalBackAndContinueRepaints) {
  write(e2e::book(3));
  vt::options o = opts();
  o.job = true;
  vt::session s(ROSTRA_BIN, o);
  started(s);
  const std::vector<vt::cell> shown = e2e::cells(s);

  kill(s.pid(), SIGTSTP);
  ASSERT_TRUE(s.wait_stopped()) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_TRUE(vt::same_termios(s.termios_at_start(), s.termios_now()));
  EXPECT_TRUE(vt::left_alt_screen(s.raw()));
  EXPECT_TRUE(vt::cursor_shown_at_end(s.raw()));
  EXPECT_FALSE(keypad_on(s.raw()));

  kill(s.pid(), SIGCONT);
  ASSERT_TRUE(s.wait_text("Name02")) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(e2e::differing(shown, e2e::cells(s)), 0) << s.dump();
  EXPECT_FALSE(vt::left_alt_screen(s.raw()));
  EXPECT_TRUE(keypad_on(s.raw()));
  EXPECT_FALSE(s.cursor_visible());

  // Stopped where no handler runs, and the screen scribbled over meanwhile.
  kill(s.pid(), SIGSTOP);
  ASSERT_TRUE(s.wait_stopped());
  s.foreign("\x1b[H\x1b[2Jsomething else");
  kill(s.pid(), SIGCONT);
  ASSERT_TRUE(s.wait_text("Name02")) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(e2e::differing(shown, e2e::cells(s)), 0) << s.dump();

  // Ctrl-Z typed is a key like any other; the program goes on.
  s.send("\x1a");
  ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
  EXPECT_TRUE(s.wait_stopped(false, 0));
  s.key("Down");
  ASSERT_TRUE(s.wait_cell(2, 8, U'N'));
  ASSERT_TRUE(s.wait_until([&] { return s.at(2, 8).bg == 7; })) << s.dump();
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(vt::same_termios(s.termios_at_start(), s.termios_now()));
}

// Once the terminal is given back, Ctrl-C and Ctrl-Z make signals again: while the program
// ends they neither kill it nor stop it, and the terminal's settings stay as they were
// given back. (What the screen shows is not asked: the terminal itself throws away the
// output not yet read when Ctrl-C or Ctrl-Z makes a signal.)
TEST_F(Jobs, CtrlCAndCtrlZTypedWhileTheProgramEnds) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "N to the exit question");
    write(e2e::book(50));
    vt::options o = opts();
    o.job = true;
    vt::session s(ROSTRA_BIN, o);
    started(s);
    if (by_signal) {
      kill(s.pid(), SIGTERM);
    } else {
      s.type("D");
      s.key("Esc");
      ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
      s.type("n");
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (s.running() && std::chrono::steady_clock::now() < end) {
      s.send("\x03\x1a");
      s.quiet(1, 1);  // reads what came meanwhile, for a millisecond
    }
    EXPECT_EQ(s.wait_exit(), by_signal ? 128 + SIGTERM : 0);
    EXPECT_TRUE(vt::same_termios(s.termios_at_start(), s.termios_now()));
  }
}

// Terminals without an alternate screen keep what the program leaves on them: every way
// out clears it first.
TEST_F(Jobs, EveryWayOutLeavesAScreenWithoutAlternateBlank) {
  write(e2e::book(5));
  const struct { const char *term, *way; } cases[] = {
      {"linux", "Esc"}, {"linux", "SIGTERM"}, {"linux", "too small"}, {"vt100", "Esc"}, {"vt100", "SIGHUP"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.term) + ", " + c.way);
    const std::string way = c.way;
    vt::options o = opts("data.dbf", way == "too small" ? 79 : 80);
    o.term = c.term;
    vt::session s(ROSTRA_BIN, o);
    int code = 3;
    if (way != "too small") {
      ASSERT_TRUE(s.wait_text("Name04")) << s.dump();
      ASSERT_TRUE(s.quiet());
      if (way == "Esc") s.key("Esc"), code = 0;
      if (way == "SIGTERM") kill(s.pid(), SIGTERM), code = 128 + SIGTERM;
      if (way == "SIGHUP") kill(s.pid(), SIGHUP), code = 128 + SIGHUP;
    }
    EXPECT_EQ(s.wait_exit(), code);
    std::string all = s.dump();
    if (way == "too small") {  // written to standard error once the terminal is back
      const auto at = all.find("Abnormal program termination");
      ASSERT_NE(at, std::string::npos) << all;
      all.erase(at, 28);
    }
    EXPECT_EQ(all.find_first_not_of(" \n"), std::string::npos) << s.dump();
  }
}

}  // namespace
