// What the end-to-end tests share.
#include "fixture.h"

#include <cstdio>
#include <cstdlib>

namespace e2e {

std::string book(int n, const std::string &prefix, int from) {
  std::string s;
  char num[16];
  for (int i = from; i < from + n; ++i) {
    // At least two digits with a leading zero, so names sort in number order up to 99: from 8,
    // three records are Name08, Name09, Name10.
    std::snprintf(num, sizeof num, "%02d", i);
    s += record(prefix + num, "Ann").categ("FRI").phone("(555)123-4567").addr1("1 Main Street")
             .addr2("Springfield").udate("12/01/26");
  }
  return s;
}

void test::SetUp() {
  write("");
  setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);  // the programs' fallback place
}

void test::write(const std::string &bytes, const std::string &name) const { write_file(path(name), bytes); }

std::string test::read(const std::string &name) const { return read_file(path(name)); }

vt::options test::opts(const std::string &name, int cols, int rows) const {
  vt::options o;
  o.cols = cols;
  o.rows = rows;
  o.cwd = dir_;
  o.args = {name};
  return o;
}

// A failed ASSERT returns from this helper only; the calling test goes on, with the failure
// recorded.
void test::started(vt::session &s) {
  ASSERT_TRUE(s.wait_text("Address/Phone Data Base")) << s.dump();
  ASSERT_TRUE(s.quiet()) << s.dump();
}

std::string test::latin1_locale() const {
  const std::string dir = path("locale");
  const std::string cmd = "mkdir -p " + dir + " && localedef -i en_US -f ISO-8859-1 " + dir + "/en_US.ISO-8859-1 >/dev/null 2>&1";
  // ADD_FAILURE rather than ASSERT, which cannot be used in a function that returns a value; the
  // folder's path is returned either way.
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "localedef could not make en_US.ISO-8859-1 (package locales)";
  return dir;
}

std::vector<vt::cell> cells(const vt::session &s) {
  std::vector<vt::cell> v;
  // Row by row from 1-based coordinates: differing() turns an index back into x and y by this
  // order.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) v.push_back(s.at(x, y));
  return v;
}

int differing(const std::vector<vt::cell> &a, const std::vector<vt::cell> &b) {
  int wrong = 0;
  // Both vectors must hold all 2000 cells, as cells() returns them.
  for (int i = 0; i < 80 * 25; ++i) {
    // Index 151 gives x = 72, y = 2, the clock's first cell.
    const int x = i % 80 + 1, y = i / 80 + 1;
    if (y == 2 && x >= 72 && x <= 79) continue;
    // A cell counts once however many of the three differ; underline and reverse are not compared.
    if (a[i].ch != b[i].ch || a[i].fg != b[i].fg || a[i].bg != b[i].bg) ++wrong;
  }
  return wrong;
}

}  // namespace e2e
