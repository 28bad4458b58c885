// What the terminal is sent: only the cells that changed, and a screen drawn change by
// change (moves, scrolls, forms) that is the same as one drawn afresh.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "vt.h"

namespace {

class Bytes : public e2e::test {
 protected:
  void SetUp() override {
    test::SetUp();
    std::string file;
    for (int i = 0; i < 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Name%02d", i);
      // Rows that differ in more than the name's number: a list moved by a line is cheapest
      // as a scroll.
      file += record(name, std::string(6, static_cast<char>('A' + i % 26))).categ("CAT")
                  .phone("555-" + std::to_string(1000 + 37 * i)).addr1("Street").addr2("City").addr3("Country")
                  .udate("01/01/25");
    }
    write(file);
  }
  // The bytes one key makes the program send. The key goes right after the clock's update,
  // so the next update (a second later) is not among them.
  static std::string sent_for(vt::session &s, const std::string &key) {
    EXPECT_TRUE(s.quiet());
    const std::string clock = s.text(72, 2, 8);
    for (int i = 0; i < 300 && s.text(72, 2, 8) == clock; ++i) s.quiet(5, 10);
    const std::size_t before = s.raw().size();
    s.key(key);
    EXPECT_TRUE(s.quiet());
    return s.raw().substr(before);
  }
};

TEST_F(Bytes, OnlyChangedCellsAreSent) {
  vt::session s(ROSTRA_BIN, opts());
  ASSERT_TRUE(s.wait_text("Name00")) << s.dump();
  ASSERT_TRUE(s.quiet());
  sent_for(s, "Up");  // "Top of Data." once
  EXPECT_EQ(sent_for(s, "Up"), "") << "the same message again changes no cell";
  const std::string down = sent_for(s, "Down");
  EXPECT_LT(down.size(), 300u) << "a bar move rewrites two rows and the message line";
  EXPECT_EQ(down.find("Name02"), std::string::npos) << "rows the bar did not touch are not sent";
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

// A key by name as the terminal type sends it; one its terminfo lacks (vt100 has no page
// keys) as an xterm sends it.
void press(vt::session &s, const std::string &name) {
  try {
    s.key(name);
  } catch (const std::runtime_error &) {
    if (name != "PgDn" && name != "PgUp") throw;
    s.send(name == "PgDn" ? "\x1b[6~" : "\x1b[5~");
  }
}

// Scrolls both ways, pages (onto the last page and its blank rows), a delete and a form
// drawn change by change must leave the terminal showing what a full repaint (after a
// resize) shows, on each common terminal type: each has its own way of drawing (erases,
// repeats and scrolls where its terminfo has them, ncurses where its strings are not
// ANSI).
TEST_F(Bytes, ChangesAddUpToTheFullScreen) {
  for (const char *term : {"xterm-256color", "xterm", "tmux-256color", "screen", "screen-256color", "linux",
                           "rxvt-unicode", "vt100"}) {
    SCOPED_TRACE(term);
    vt::options o = opts();
    o.term = term;
    vt::session s(ROSTRA_BIN, o);
    ASSERT_TRUE(s.wait_text("Name00")) << s.dump();
    ASSERT_TRUE(s.quiet());
    for (const char *k : {"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                          "Down", "Down", "Down", "Down", "Down", "Down", "Up", "Up", "Up", "Up", "Up",
                          "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "PgDn", "Down", "PgUp",
                          "PgDn", "PgDn", "PgDn"})
      press(s, k), s.quiet(20);  // each key drawn by itself: a move by one line
    ASSERT_TRUE(s.quiet());
    const std::string &raw = s.raw();
    const bool scrolled = raw.find("\x1b[S") != std::string::npos || raw.find("\x1b[L") != std::string::npos;
    const bool direct = std::string(term) != "vt100" && std::string(term) != "rxvt-unicode";  // not ncurses
    EXPECT_EQ(scrolled, direct) << "the list moved by a line as a scroll, where the output is ours";
    s.type("D");
    s.type("A");
    ASSERT_TRUE(s.quiet());
    s.key("Esc");
    ASSERT_TRUE(s.quiet());
    auto screen = [&] {
      std::vector<std::string> cells;
      for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
          if (y == 2 && x >= 72) continue;  // the clock runs on
          const vt::cell c = s.at(x, y);
          cells.push_back(std::to_string(c.ch) + "/" + std::to_string(c.fg) + "/" + std::to_string(c.bg) + "/" +
                          std::to_string(c.reverse) + std::to_string(c.underline));
        }
      return cells;
    };
    const std::vector<std::string> drawn = screen();
    const std::string text = s.dump();
    s.resize(81, 25);
    ASSERT_TRUE(s.quiet());
    s.resize(80, 25);
    ASSERT_TRUE(s.quiet());
    EXPECT_EQ(screen(), drawn) << "drawn by changes:\n" << text << "repainted:\n" << s.dump();
    s.key("Esc");
    s.type("N");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

}  // namespace
