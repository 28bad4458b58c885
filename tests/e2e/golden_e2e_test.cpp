// Stored screens: the main screen, the add form, a help page and the exit question of both
// programs, kept under tests/golden as text with colours and compared cell by cell.
// ROSTRA_GOLDEN_UPDATE=1 writes them anew (after a change to the screens that is meant).
//
// A stored screen holds a legend line per colour, then for each row the row's text and a
// line of one legend letter per cell. The date and the time are written as MM/DD/YY(YY) and
// HH:MM:SS, since they move on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fixture.h"
#include "vt.h"

namespace {

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

std::string colour_name(const vt::cell &c) {
  std::ostringstream o;
  o << "fg=" << c.fg << " bg=" << c.bg;
  if (c.bold) o << " bold";
  if (c.reverse) o << " reverse";
  if (c.underline) o << " underline";
  if (c.blink) o << " blink";
  return o.str();
}

// Digits of a date (dd/dd/dd or dd/dd/dddd) or a time (dd:dd:dd) become their pattern.
void mask_clock(std::u32string &row) {
  auto digits = [&](std::size_t i, std::size_t n) {
    for (std::size_t k = i; k < i + n; ++k)
      if (k >= row.size() || row[k] < U'0' || row[k] > U'9') return false;
    return true;
  };
  for (std::size_t i = 0; i + 8 <= row.size(); ++i) {
    if (digits(i, 2) && row[i + 2] == U':' && digits(i + 3, 2) && row[i + 5] == U':' && digits(i + 6, 2)) {
      const std::u32string t = U"HH:MM:SS";
      row.replace(i, 8, t);
      i += 7;
    } else if (digits(i, 2) && row[i + 2] == U'/' && digits(i + 3, 2) && row[i + 5] == U'/' && digits(i + 6, 2)) {
      const bool long_year = digits(i + 8, 2);
      const std::u32string d = long_year ? U"MM/DD/YYYY" : U"MM/DD/YY";
      row.replace(i, d.size(), d);
      i += d.size() - 1;
    }
  }
}

// The screen in the stored form.
std::string capture(const vt::session &s) {
  std::map<std::string, char> letters;
  std::string legend, body;
  for (int y = 1; y <= 25; ++y) {
    std::u32string text;
    std::string colours;
    for (int x = 1; x <= 80; ++x) {
      const vt::cell c = s.at(x, y);
      text += c.ch;
      const std::string name = colour_name(c);
      auto it = letters.find(name);
      if (it == letters.end()) {
        const char letter = char('a' + letters.size());
        it = letters.emplace(name, letter).first;
        legend += std::string(1, letter) + ": " + name + "\n";
      }
      colours += it->second;
    }
    mask_clock(text);
    for (char32_t c : text) body += utf8(c);
    body += "\n" + colours + "\n";
  }
  return legend + "--\n" + body;
}

std::string golden_path(const std::string &name) { return std::string(ROSTRA_GOLDEN_DIR) + "/" + name + ".txt"; }

void compare(const vt::session &s, const std::string &name) {
  const std::string now = capture(s);
  if (const char *u = std::getenv("ROSTRA_GOLDEN_UPDATE"); u && *u == '1') {
    std::ofstream(golden_path(name), std::ios::binary | std::ios::trunc) << now;
    return;
  }
  std::ifstream in(golden_path(name), std::ios::binary);
  ASSERT_TRUE(in) << golden_path(name) << " is missing: run with ROSTRA_GOLDEN_UPDATE=1";
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), now) << name << " differs from " << golden_path(name);
}

class Golden : public e2e::test {
 protected:
  void SetUp() override {
    test::SetUp();
    write(e2e::record("Lindqvist", "Anna", "FRI", "(040)555-0101", "Storgatan 4", "Lund", "Sweden", "01/02/24") +
          e2e::record("Okafor", "Chidi", "WRK", "(212)555-0144", "90 West Street", "New York NY 10006", "",
                      "11/30/26") +
          e2e::record("*Pine Hill", " Bakery", "SHO", "(503)555-0102", "8 Oak Row", "Portland OR 97205", "",
                      "06/15/25"));
  }
};

TEST_F(Golden, ScreensOfBothPrograms) {
  const struct { const char *bin, *name; } programs[] = {{ROSTRA_BIN, "rostra"}, {ROSTRAM_BIN, "rostram"}};
  for (const auto &p : programs) {
    SCOPED_TRACE(p.name);
    const std::string prefix = p.name;
    vt::session s(p.bin, opts());
    started(s);
    compare(s, prefix + "-main");

    s.send("h");
    ASSERT_TRUE(s.wait_text("PgDn")) << s.dump();
    ASSERT_TRUE(s.quiet());
    compare(s, prefix + "-help");
    s.key("Esc");
    ASSERT_TRUE(s.quiet());

    s.send("a");
    ASSERT_TRUE(s.quiet()) << s.dump();
    compare(s, prefix + "-add");
    s.key("Esc");
    ASSERT_TRUE(s.quiet());

    // A delete makes a change, so Esc asks the exit question.
    s.send("d");
    ASSERT_TRUE(s.quiet());
    s.key("Esc");
    ASSERT_TRUE(s.wait_text("Save the changes in Disk? (Y/N)")) << s.dump();
    ASSERT_TRUE(s.quiet());
    compare(s, prefix + "-prompt");
    s.send("n");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

}  // namespace
