// What the end-to-end tests share.
#include "fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

static std::string field(const std::string &s, std::size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

std::string record(const std::string &lname, const std::string &fname, const std::string &categ,
                   const std::string &phone, const std::string &addr1, const std::string &addr2,
                   const std::string &addr3, const std::string &udate) {
  return field(lname, 10) + field(fname, 15) + field(categ, 3) + field(phone, 14) + field(addr1, 25) +
         field(addr2, 25) + field(addr3, 20) + field(udate, 8);
}

std::string book(int n, const std::string &prefix, int from) {
  std::string s;
  char num[16];
  for (int i = from; i < from + n; ++i) {
    std::snprintf(num, sizeof num, "%02d", i);
    s += record(prefix + num);
  }
  return s;
}

void test::SetUp() {
  char tmpl[] = "/tmp/rostra-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  write("");
  setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);  // the programs' fallback place
}

void test::TearDown() { std::filesystem::remove_all(dir_); }

void test::write(const std::string &bytes, const std::string &name) const {
  std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
}

std::string test::read(const std::string &name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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
