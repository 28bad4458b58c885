// What the end-to-end tests share.
#include "fixture.h"

#include <cstdio>
#include <cstdlib>

namespace e2e {

std::string book(int n, const std::string &prefix, int from) {
  std::string s;
  char num[16];
  for (int i = from; i < from + n; ++i) {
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

void test::started(vt::session &s) {
  ASSERT_TRUE(s.wait_text("Address/Phone Data Base")) << s.dump();
  ASSERT_TRUE(s.quiet()) << s.dump();
}

}  // namespace e2e
