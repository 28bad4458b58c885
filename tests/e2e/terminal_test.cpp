// The terminal backend seen from outside: the main screen's characters and colours, the
// terminal given back on every way out, the too-small terminal, and repainting after a
// resize.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "vt.h"

namespace {

// Each test in a fresh directory with an empty data file.
class Terminal : public e2e::test {
 protected:
  // Replaces the data file by n records named Name00, Name01, ...
  void write_records(int n) const { write(e2e::book(n)); }
  vt::options opts(int cols = 80, int rows = 25) const { return test::opts("data.dbf", cols, rows); }
  static void terminal_given_back(const vt::session &s) {
    EXPECT_TRUE(vt::same_termios(s.termios_at_start(), s.termios_now()));
    EXPECT_TRUE(vt::left_alt_screen(s.raw()));
    EXPECT_TRUE(vt::cursor_shown_at_end(s.raw()));
    // Keypad transmit mode is turned off again.
    EXPECT_GT(s.raw().rfind("\x1b[?1l"), s.raw().rfind("\x1b[?1h"));
  }
};

void expect_colour(const vt::session &s, int x, int y, int fg, int bg) {
  const vt::cell c = s.at(x, y);
  EXPECT_EQ(c.fg, fg) << "at (" << x << "," << y << ")";
  EXPECT_EQ(c.bg, bg) << "at (" << x << "," << y << ")";
}

TEST_F(Terminal, MainScreenFrameAndColours) {
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  EXPECT_EQ(s.at(1, 1).ch, U'╔');
  EXPECT_EQ(s.at(80, 1).ch, U'╗');
  EXPECT_EQ(s.at(1, 24).ch, U'╚');
  EXPECT_EQ(s.at(80, 24).ch, U'╝');
  EXPECT_EQ(s.text(2, 1, 78), [] {
    std::string r;
    for (int i = 0; i < 78; ++i) r += "═";
    return r;
  }());
  EXPECT_EQ(s.at(1, 12).ch, U'║');
  expect_colour(s, 1, 1, 6, 0);   // brown on black
  expect_colour(s, 40, 1, 6, 0);
  expect_colour(s, 80, 24, 6, 0);
  EXPECT_EQ(s.text(20, 2, 27), "  Address/Phone Data Base  ");
  expect_colour(s, 20, 2, 1, 7);  // blue on light grey
  expect_colour(s, 46, 2, 1, 7);
  EXPECT_FALSE(s.at(20, 2).blink);
  EXPECT_FALSE(s.cursor_visible());
}

TEST_F(Terminal, MonochromeBuildTitleIsBlackOnLightGrey) {
  vt::session s(ROSTRAM_BIN, opts());
  started(s);
  EXPECT_EQ(s.text(20, 2, 27), "  Address/Phone Data Base  ");
  expect_colour(s, 20, 2, 0, 7);
}

TEST_F(Terminal, EscWithoutChangesExitsAndGivesTheTerminalBack) {
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0) << s.dump();
  terminal_given_back(s);
}

TEST_F(Terminal, TooSmallTerminalEndsAbnormallyAfterRestoring) {
  vt::session s(ROSTRA_BIN, opts(79, 25));
  EXPECT_EQ(s.wait_exit(), 3);
  terminal_given_back(s);
  const auto msg = s.raw().find("Abnormal program termination");
  ASSERT_NE(msg, std::string::npos) << s.dump();
  EXPECT_LT(s.raw().rfind("\x1b[?1049l"), msg);  // the alternate screen was left first
}

// A terminal that cannot place the cursor ends the program as an unknown one does, before
// the data file is read or a key acts.
TEST_F(Terminal, TerminalWithoutCursorAddressingEndsAbnormally) {
  write_records(3);
  const std::string before = read();
  vt::options o = opts();
  o.term = "dumb";
  vt::session s(ROSTRA_BIN, o);
  s.type("DS");
  EXPECT_EQ(s.wait_exit(), 3) << s.dump();
  EXPECT_NE(s.raw().find("Abnormal program termination"), std::string::npos) << s.dump();
  EXPECT_EQ(s.raw().find("Address/Phone"), std::string::npos) << s.dump();
  EXPECT_EQ(read(), before);
}

TEST_F(Terminal, SignalsFromOutsideRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(sig);
    vt::session s(ROSTRA_BIN, opts());
    started(s);
    kill(s.pid(), sig);
    EXPECT_EQ(s.wait_exit(), 128 + sig);
    terminal_given_back(s);
  }
}

TEST_F(Terminal, HangUpEndsTheProgram) {
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  s.hang_up();
  EXPECT_EQ(s.wait_exit(), 128 + SIGHUP);
}

// Moving the bar past the bottom of the list window scrolls the list by one line; the
// terminal moves rows 7-19 up by a line (on xterm a line deleted at row 7 and one inserted
// at row 19), not fourteen rewritten lines, and the bar's row stays where it is.
TEST_F(Terminal, OneLineScrollIsSentAsAScroll) {
  std::string file;  // rows that differ in more than their number: moving them is cheaper
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Name%02d", i);
    file += record(name, std::string(8, static_cast<char>('A' + i))).phone("555-" + std::to_string(1000 + 37 * i));
  }
  write(file);
  vt::session s(ROSTRA_BIN, opts());
  ASSERT_TRUE(s.wait_text("Name00")) << s.dump();
  ASSERT_TRUE(s.quiet());
  for (int i = 0; i < 13; ++i) {
    s.key("Down");
    ASSERT_TRUE(s.wait_cell(1, 7 + i + 1, U'║'));
  }
  ASSERT_TRUE(s.quiet());
  const std::size_t before = s.raw().size();
  s.key("Down");
  ASSERT_TRUE(s.wait_text("Name14")) << s.dump();
  ASSERT_TRUE(s.quiet());
  const std::string sent = s.raw().substr(before);
  EXPECT_NE(sent.find("\x1b[7H\x1b[M\x1b[19H\x1b[L"), std::string::npos) << sent;
  EXPECT_LT(sent.size(), 300u);
  EXPECT_EQ(s.text(2, 7, 6), "Name01");
  EXPECT_EQ(s.text(2, 19, 6), "Name13");
  EXPECT_EQ(s.text(2, 20, 6), "Name14");
  expect_colour(s, 2, 20, 1, 7);   // the bar
  expect_colour(s, 2, 19, 3, 0);   // the line it left
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST_F(Terminal, ResizeBelowTheScreenAndBackRepaintsInFull) {
  vt::session s(ROSTRA_BIN, opts());
  started(s);
  const std::vector<vt::cell> before = e2e::cells(s);
  s.resize(60, 20);
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(s.at(1, 1).ch, U'╔');  // what fits is shown
  EXPECT_EQ(s.text(20, 2, 27), "  Address/Phone Data Base  ");
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_cell(80, 24, U'╝')) << s.dump();
  ASSERT_TRUE(s.quiet());
  EXPECT_EQ(e2e::differing(before, e2e::cells(s)), 0) << s.dump();
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

// The same keys and screen on the common terminal types: each sends its own key strings
// (both cursor-key modes, the linux console's, rxvt's), and keys the program does not
// handle (modified keys, F12, Alt keys, Shift-Tab) say so, on the main screen and in a
// form. vt100 has no colours: attributes show as on a monochrome adapter.
TEST_F(Terminal, KeysAndColoursOnCommonTerminals) {
  const struct { const char *term; bool colour; } terms[] = {
      {"xterm-256color", true}, {"xterm", true},        {"tmux-256color", true}, {"screen", true},
      {"screen-256color", true}, {"linux", true},        {"rxvt-unicode", true},  {"vt100", false}};
  for (const auto &t : terms) {
    SCOPED_TRACE(t.term);
    vt::options o = opts();
    o.term = t.term;
    vt::session s(ROSTRA_BIN, o);
    started(s);
    if (t.colour) {
      expect_colour(s, 20, 2, 1, 7);
      expect_colour(s, 10, 22, 10, 0);  // light green: bright as a colour or as bold
    } else {
      EXPECT_TRUE(s.at(20, 2).reverse);
      EXPECT_FALSE(s.at(1, 1).reverse);
    }
    // Ctrl-Up, F12, Alt-x, Shift-Tab, Shift-Down, the linux console's F-key form unknown.
    for (const char *unknown : {"\x1b[1;5A", "\x1b[24~", "\x1bx", "\x1b[Z", "\x1b[1;2B", "\x1b[[Z"}) {
      s.key("Up");
      ASSERT_TRUE(s.wait_text("Top of Data.")) << s.dump();
      s.send(unknown);
      ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
    }
    s.type("A");
    ASSERT_TRUE(s.wait_text("Add / Insert")) << s.dump();
    s.send("\x1b[1;5A");
    ASSERT_TRUE(s.wait_cell(27, 23, U'W')) << s.dump();  // the form's message line
    EXPECT_EQ(s.text(27, 23, 18), "Wrong key pressed.");
    s.key("Esc");  // the form closes; the next Esc ends the program
    s.key("Esc");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

// A key as the terminal sends it; a key that its terminfo lacks (vt100 has no PgDn, Home,
// Ins, Del or F5) as an xterm sends it, which is what such a terminal window really sends.
void press(vt::session &s, const std::string &name) {
  static const std::pair<const char *, const char *> xterm[] = {
      {"PgDn", "\x1b[6~"}, {"PgUp", "\x1b[5~"}, {"Home", "\x1b[H"}, {"Ins", "\x1b[2~"},
      {"Del", "\x1b[3~"}, {"F5", "\x1b[15~"}, {"F3", "\x1bOR"}, {"F1", "\x1bOP"}};
  try {
    s.key(name);
  } catch (const std::runtime_error &) {
    for (const auto &k : xterm)
      if (name == k.first) return s.send(k.second);
    throw;
  }
}

// The keys of the forms and of help on each terminal type: function keys, Home, Ins, Del,
// Backspace, Tab, the arrows and the page keys, each as that terminal sends it.
TEST_F(Terminal, FormAndHelpKeysOnCommonTerminals) {
  write_records(20);
  for (const char *term : {"xterm-256color", "xterm", "tmux-256color", "screen-256color", "linux", "rxvt-unicode", "vt100"}) {
    SCOPED_TRACE(term);
    vt::options o = opts();
    o.term = term;
    vt::session s(ROSTRA_BIN, o);
    started(s);
    press(s, "PgDn");
    ASSERT_TRUE(s.wait_text("Name14")) << s.dump();
    press(s, "PgUp");
    ASSERT_TRUE(s.wait_cell(6, 7, U'0')) << s.dump();
    s.type("A");
    ASSERT_TRUE(s.wait_text("Add / Insert")) << s.dump();
    s.type("Zedx");
    press(s, "Backspace");               // Zed
    press(s, "Home");
    press(s, "Ins");
    ASSERT_TRUE(s.wait_text("INS")) << s.dump();
    s.type("A");                      // AZed
    press(s, "Ins");
    press(s, "Right");
    press(s, "Del");                     // AZd
    press(s, "Tab");
    s.type("Amy");
    press(s, "F1");
    ASSERT_TRUE(s.wait_text("1 of 3")) << s.dump();
    press(s, "PgDn");
    ASSERT_TRUE(s.wait_text("2 of 3")) << s.dump();
    press(s, "Esc");
    ASSERT_TRUE(s.wait_text("Add / Insert")) << s.dump();
    press(s, "Up");
    press(s, "Left");
    press(s, "Down");
    press(s, "Enter");
    press(s, "F3");
    ASSERT_TRUE(s.wait_text("AZd       Amy")) << s.dump();
    s.type("F");
    ASSERT_TRUE(s.wait_text("Find/Locate/Search")) << s.dump();
    s.type("name05");
    press(s, "F5");
    ASSERT_TRUE(s.wait_cell(2, 8, U'N')) << s.dump();
    ASSERT_TRUE(s.quiet());
    EXPECT_EQ(s.text(2, 8, 6), "Name05");
    press(s, "Esc");
    ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
    s.type("n");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

}  // namespace
