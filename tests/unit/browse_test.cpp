// Moving through the list and deleting from it, on the main screen.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/machine/keys.h"
#include "machine.h"

namespace {

using namespace pc::key;

std::string name(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "R%02d", i);
  return b;
}

std::string book(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i)
    s += record(name(i), "First").phone("(555)123-4567").addr1("1 Main Street").addr2("Springfield");
  return s;
}

// The number of the record shown on screen row y, 0 for a blank line.
int shown(int y) {
  std::string s = hl::text(2, y, 3);
  return s[0] == 'R' ? std::stoi(s.substr(1)) : 0;
}

struct view { int first, current, bar_row, last; };

view look() {
  int last = 0;
  for (int y = 7; y <= 20; ++y)
    if (shown(y)) last = shown(y);
  return {shown(7), CURR ? std::stoi(std::string(CURR->lname + 1, 2)) : 0, row, last};
}

bool bar_on(int y) { return hl::attr(2, y) == 0x71 && hl::attr(11, y) == 0x03; }

run_result browse(const std::string &file, const std::vector<int> &keys) {
  static temp_dir d;
  write_file(d.file("b.dbf"), file);
  hl::reset();
  for (int k : keys) hl::key(k);
  return run_program({d.file("b.dbf")});
}

// The window, the bar and the message line are as expected; the bar is painted on its row.
void expect_view(const view &want, const char *msg = nullptr) {
  view v = look();
  EXPECT_EQ(v.first, want.first);
  EXPECT_EQ(v.current, want.current);
  EXPECT_EQ(v.bar_row, want.bar_row);
  EXPECT_EQ(v.last, want.last);
  EXPECT_TRUE(bar_on(v.bar_row));
  if (msg) {
    EXPECT_EQ(hl::text(3, 25, 31), (std::string(msg) + std::string(31, ' ')).substr(0, 31));
  }
}

TEST(Navigation, PagesThroughThirtyRecords) {
  const struct { std::vector<int> keys; view v; const char *msg; } cases[] = {
      {{PGDN}, {15, 15, 7, 28}, ""},
      {{PGDN, PGDN}, {29, 29, 7, 30}, ""},
      {{PGDN, PGDN, PGDN}, {30, 30, 7, 30}, ""},
      {{PGDN, PGDN, PGDN, PGDN}, {30, 30, 7, 30}, "Bottom of Data."},
      {{PGDN, PGDN, PGDN, PGUP}, {16, 16, 7, 29}, ""},
      {{PGDN, PGDN, PGDN, PGUP, PGUP}, {2, 2, 7, 15}, ""},
      {{PGDN, PGDN, PGDN, PGUP, PGUP, PGUP}, {1, 1, 7, 14}, ""},
      {{PGDN, PGDN, PGDN, PGUP, PGUP, PGUP, PGUP}, {1, 1, 7, 14}, "Top of Data."},
      {{DOWN, DOWN, PGUP}, {1, 3, 9, 14}, "Top of Data."},  // the bar stays where it is
  };
  for (const auto &c : cases) {
    browse(book(30), c.keys);
    SCOPED_TRACE(testing::Message() << "after " << c.keys.size() << " keys");
    expect_view(c.v, c.msg);
    free_list();
  }
}

TEST(Navigation, BarMovesAndScrollsAtTheEdges) {
  const struct { std::vector<int> keys; view v; const char *msg; } cases[] = {
      {{UP}, {1, 1, 7, 14}, "Top of Data."},
      {{DOWN}, {1, 2, 8, 14}, ""},
      {{DOWN, UP}, {1, 1, 7, 14}, ""},
      {std::vector<int>(13, DOWN), {1, 14, 20, 14}, ""},
      {std::vector<int>(14, DOWN), {2, 15, 20, 15}, ""},  // scrolls up one line
      {std::vector<int>(16, DOWN), {4, 17, 20, 17}, ""},
      {{PGDN, UP}, {14, 14, 7, 27}, ""},                  // scrolls down one line
      {std::vector<int>(40, DOWN), {17, 30, 20, 30}, "Bottom of Data."},
  };
  for (const auto &c : cases) {
    browse(book(30), c.keys);
    SCOPED_TRACE(testing::Message() << "after " << c.keys.size() << " keys");
    expect_view(c.v, c.msg);
    for (int y = 7; y <= 20; ++y)  // every other line in list colours, the bar left nothing behind
      if (y != c.v.bar_row) {
        EXPECT_EQ(hl::attr(2, y), 0x03) << y;
      }
    free_list();
  }
}

TEST(Navigation, EmptyListAndSingleRecord) {
  const struct { std::string file; int key; const char *msg; } cases[] = {
      {"", UP, "Top of Data."}, {"", PGUP, "Top of Data."}, {"", DOWN, "Bottom of Data."}, {"", PGDN, "Bottom of Data."},
      {book(1), UP, "Top of Data."}, {book(1), DOWN, "Bottom of Data."}, {book(1), PGDN, "Bottom of Data."},
  };
  for (const auto &c : cases) {
    browse(c.file, {c.key});
    EXPECT_EQ(hl::text(3, 25, 31), (std::string(c.msg) + std::string(31, ' ')).substr(0, 31)) << c.key;
    EXPECT_EQ(row, 7);
    free_list();
  }
}

TEST(Delete, TheBarKeepsItsRowWhereItCan) {
  const struct { int records; std::vector<int> keys; view v; int left; } cases[] = {
      {30, {'D'}, {2, 2, 7, 15}, 29},                       // first line of the window
      {30, {DOWN, DOWN, 'd'}, {1, 4, 9, 15}, 29},         // middle: successor takes the row
      {3, {DOWN, DOWN, 'D'}, {1, 2, 8, 2}, 2},            // last of the list: predecessor, one row up
      {30, {PGDN, PGDN, PGDN, 'D'}, {29, 29, 7, 29}, 29},  // last record alone on the first line
      {1, {'D'}, {0, 0, 7, 0}, 0},                           // the only record
  };
  for (const auto &c : cases) {
    browse(book(c.records), c.keys);
    SCOPED_TRACE(testing::Message() << c.records << " records, " << c.keys.size() << " keys");
    expect_view(c.v);
    EXPECT_EQ(list_names().size(), static_cast<std::size_t>(c.left));
    EXPECT_EQ(change_sw, 1);
    free_list();
  }
}

TEST(Delete, EmptyListStaysEmptyAndUnchanged) {
  browse("", {'D', 'D'});
  EXPECT_EQ(HEAD, nullptr);
  EXPECT_EQ(CURR, nullptr);
  EXPECT_EQ(change_sw, 0);
  EXPECT_EQ(hl::text(3, 25, 31), std::string(msg_empty_file, 31));
}

TEST(ListLine, FieldsAreCutToTheirColumns) {
  std::string r = record("ABCDEFGHIJ", "FIRSTNAMEFIRSTN")
                      .categ("CAT")
                      .phone("(123)456-7890X")
                      .addr1("STREET-ADDRESS-OF-25-CHAR")
                      .addr2("CITY-AND-ZIP-CODE-25-CHAR")
                      .addr3("COUNTRY")
                      .udate("01/02/03");
  r[20] = '\0';  // a NUL inside the shown part of the first name ends it there
  browse(r, {});
  std::string line = hl::text(2, 7, 78);
  EXPECT_EQ(line.substr(0, 9), "ABCDEFGHI");
  EXPECT_EQ(line.substr(10, 15), std::string("FIRSTNAMEF\0\0\0\0\0", 15));
  EXPECT_EQ(line.substr(26, 14), "(123)456-7890X");
  EXPECT_EQ(line.substr(41, 20), "STREET-ADDRESS-OF-25");
  EXPECT_EQ(line.substr(62, 16), "CITY-AND-ZIP-COD");
}
}  // namespace
