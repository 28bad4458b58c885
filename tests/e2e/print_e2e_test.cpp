// Printing from the real program: L and P hand their jobs to the `lp` found on PATH, and
// what the client says never reaches the screen.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vt.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string pad(const std::string &s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

TEST(PrintE2E, LabelAndListingGoToTheSpooler) {
  char tmpl[] = "/tmp/rostra-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // A fake lp that talks on stdout and stderr, as a real one may, and keeps each job.
  std::ofstream(dir + "/lp") << "#!/bin/sh\necho noise; echo noise >&2\ncat > " << dir << "/job\n";
  chmod((dir + "/lp").c_str(), 0755);
  std::string rec = pad("Berg", 10) + pad("Anna", 15) + pad("F", 3) + pad("555-1234", 14) + pad("12 Main St", 25) +
                    pad("Springfield", 25) + pad("USA", 20) + pad("01/02/24", 8);
  std::ofstream(dir + "/a.dbf", std::ios::binary) << rec;

  std::string old_path = getenv("PATH") ? getenv("PATH") : "/bin:/usr/bin";
  setenv("PATH", (dir + ":" + old_path).c_str(), 1);
  vt::options o;
  o.cwd = dir;
  o.args = {"a.dbf"};
  vt::session s(ROSTRA_BIN, o);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(s.wait_text("Berg")) << s.dump();

  // The job is handed over before the next key is read: x's message means L is done.
  s.type("L");
  s.type("x");
  ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
  EXPECT_EQ(slurp(dir + "/job"), std::string("\x1b@\x1b" "E\n\r") + pad("Anna Berg", 40) + " \n\r\x1b@" +
                                     pad("12 Main St", 40) + " \n\r" + pad("Springfield", 40) + " \n\r" +
                                     pad("USA", 40) + " \n\r\n\r");

  s.key("Down");  // a message of its own, so that the next one is new
  ASSERT_TRUE(s.wait_text("Bottom of Data.")) << s.dump();
  s.type("p");
  s.type("x");
  ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
  std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%m/%d/%y", std::localtime(&now));
  std::string list = slurp(dir + "/job");
  std::string head = std::string("\x1b@\x1b" "E\n\r") + std::string(24, ' ') + "Address/Phone Listing\n\r\x1b@" +
                     std::string(23, ' ') + std::string(23, '=') + " \x1b\x0f       (As of  " + date + ")\n\r\n\r\n\r";
  EXPECT_EQ(list.substr(0, head.size()), head);
  EXPECT_EQ(list.size(), head.size() + 131 + 4 + 2);
  EXPECT_EQ(list.substr(list.size() - 6), "\n\r\n\r\x1b@");

  EXPECT_EQ(s.dump().find("noise"), std::string::npos) << s.dump();
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
