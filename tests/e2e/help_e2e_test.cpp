// The help window seen on a real terminal: H opens it in each program's colours, PgDn
// pages, and Esc gives back every cell of the main screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "vt.h"

namespace {

// Each test on a data file of one record.
class Help : public e2e::test {
 protected:
  void SetUp() override {
    test::SetUp();
    write(record("Lindqvist", "Anna").categ("FRI").phone("(040)555-0101").addr1("Storgatan 4").addr2("Lund")
              .addr3("Sweden").udate("01/02/24"));
  }
};

void expect_colour(const vt::session &s, int x, int y, int fg, int bg) {
  const vt::cell c = s.at(x, y);
  EXPECT_EQ(c.fg, fg) << "at (" << x << "," << y << ")";
  EXPECT_EQ(c.bg, bg) << "at (" << x << "," << y << ")";
}

TEST_F(Help, HOpensTheWindowInItsColoursAndEscRestoresTheScreen) {
  // Window, title and legend-key colours (fg, bg) of each program; words share the window's.
  const struct { const char *bin; int fg, bg, title_fg, title_bg, key_fg; } programs[] = {
      {ROSTRA_BIN, 8, 7, 7, 0, 14}, {ROSTRAM_BIN, 0, 6, 6, 0, 14}};
  for (const auto &p : programs) {
    SCOPED_TRACE(p.bin);
    vt::session s(p.bin, opts());
    ASSERT_TRUE(s.wait_text("Lindqvist")) << s.dump();
    ASSERT_TRUE(s.quiet());
    const auto before = e2e::cells(s);

    s.type("H");
    ASSERT_TRUE(s.wait_text("H E L P")) << s.dump();
    ASSERT_TRUE(s.quiet());
    EXPECT_EQ(s.at(12, 8).ch, U'╔');
    EXPECT_EQ(s.at(75, 25).ch, U'╝');
    EXPECT_EQ(s.at(12, 10).ch, U'╟');
    EXPECT_EQ(s.at(75, 23).ch, U'╢');
    expect_colour(s, 12, 8, p.fg, p.bg);
    expect_colour(s, 11, 15, p.fg, p.bg);  // the cleared outer column
    expect_colour(s, 14, 11, p.fg, p.bg);  // the text
    EXPECT_EQ(s.text(33, 9, 17), "     H E L P     ");
    expect_colour(s, 33, 9, p.title_fg, p.title_bg);
    EXPECT_EQ(s.text(14, 24, 18), "ESC exit   PgDn ne");
    expect_colour(s, 14, 24, p.key_fg, p.bg);
    expect_colour(s, 17, 24, p.fg, p.bg);
    expect_colour(s, 25, 24, p.key_fg, p.bg);
    EXPECT_EQ(s.text(68, 9, 6), "1 of 5");
    expect_colour(s, 68, 9, p.fg, p.bg);
    EXPECT_FALSE(s.cursor_visible());

    s.key("PgDn");
    ASSERT_TRUE(s.wait_text("2 of 5")) << s.dump();
    ASSERT_TRUE(s.quiet());
    EXPECT_NE(s.text(25, 24, 36).find("PgUp previous page"), std::string::npos) << s.dump();

    s.key("Esc");
    ASSERT_TRUE(s.wait_cell(33, 9, before[8 * 80 + 32].ch)) << s.dump();
    ASSERT_TRUE(s.quiet());
    EXPECT_EQ(e2e::differing(before, e2e::cells(s)), 0) << s.dump();
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_TRUE(s.running());  // Esc closed the help, not the program

    s.key("Esc");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
  }
}

}  // namespace
