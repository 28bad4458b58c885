// Printing from the real program through a real print spooler: L and P hand their jobs
// to `lp`, a private CUPS scheduler passes them through a raw queue untouched, and the
// bytes that reach the printer are those of the label and the listing. With the scheduler
// stopped the program says so, and what the client says never reaches the screen.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

#include "fixture.h"
#include "spooler.h"

namespace {

const std::string ESC_AT = "\x1b@", ESC_E = "\x1b" "E", ESC_SI = "\x1b\x0f";

std::string pad(const std::string &s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

// The label: the name line emphasized after one line feed, three address lines, 41
// characters each, lines ending LF CR.
std::string label(const std::string &name, const std::string &a1, const std::string &a2, const std::string &a3) {
  return ESC_AT + ESC_E + "\n\r" + pad(name, 40) + " \n\r" + ESC_AT + pad(a1, 40) + " \n\r" + pad(a2, 40) +
         " \n\r" + pad(a3, 40) + " \n\r\n\r";
}

// The listing: its heading with today's date, one line of 131 columns a record, the reset.
std::string listing(const std::vector<std::string> &lines) {
  std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%m/%d/%y", std::localtime(&now));
  std::string s = ESC_AT + ESC_E + "\n\r" + std::string(24, ' ') + "Address/Phone Listing\n\r" + ESC_AT +
                  std::string(23, ' ') + std::string(23, '=') + " " + ESC_SI + "       (As of  " + date + ")\n\r\n\r\n\r";
  for (const auto &l : lines) s += " " + pad(l, 130) + "\n\r\n\r";
  return s + ESC_AT;
}

class PrintSpooler : public e2e::test {};

TEST_F(PrintSpooler, LabelAndListingThroughARawQueue) {
  if (!e2e::spooler::cupsd_path()) GTEST_SKIP() << "cupsd is not installed";
  e2e::spooler cups;
  std::string why;
  ASSERT_TRUE(cups.start(why)) << why;
  write(record("Berg", "Anna").categ("F").phone("555-1234").addr1("12 Main St").addr2("Springfield").addr3("USA")
            .udate("01/02/24") +
        record("*Northwest", "ern Supply").categ("SUP").phone("(503)555-0188").addr1("1200 NW Front Ave")
            .addr2("Portland OR").udate("03/04/24"));
  setenv("CUPS_SERVER", cups.socket().c_str(), 1);
  setenv("LPDEST", e2e::spooler::queue(), 1);
  vt::session s(ROSTRA_BIN, opts());
  unsetenv("CUPS_SERVER"), unsetenv("LPDEST");
  started(s);

  // The job is handed over before the next key is read: x's message means L is done.
  s.type("L");
  s.type("x");
  ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
  s.key("Down");
  s.key("Down");  // on the last record: a message of its own, so that the next one is new
  ASSERT_TRUE(s.wait_text("Bottom of Data.")) << s.dump();
  s.type("l");  // the company: its name across both fields, without the "*"
  s.type("p");
  s.type("x");
  ASSERT_TRUE(s.wait_text("Wrong key pressed.")) << s.dump();
  std::vector<std::string> jobs = cups.jobs(3);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], label("Anna Berg", "12 Main St", "Springfield", "USA"));
  EXPECT_EQ(jobs[1], label("Northwestern Supply", "1200 NW Front Ave", "Portland OR", ""));
  EXPECT_EQ(jobs[2], listing({pad("Berg", 11) + pad("Anna", 17) + pad("555-1234", 16) + pad("12 Main St", 26) +
                                   pad("Springfield", 26) + pad("USA", 21) + "01/02/24  F",
                               pad("*Northwest", 10) + pad("ern Supply", 18) + pad("(503)555-0188", 16) +
                                   pad("1200 NW Front Ave", 26) + pad("Portland OR", 26) + pad("", 21) + "03/04/24  SUP"}));

  // The scheduler gone: lp fails, the program says so and goes on; lp's words stay off.
  cups.stop();
  s.type("L");
  ASSERT_TRUE(s.wait_text("Ready printer and try again.")) << s.dump();
  EXPECT_EQ(s.dump().find("lp:"), std::string::npos) << s.dump();
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

// The terminal goes away while a listing is being sent, with lp's job already begun at the
// scheduler (lp here reads its input only after a long wait, as over a slow link): the
// program ends lp before its input ends and cancels the job by its name, so no part of the
// listing is printed and no job is left waiting in the queue.
TEST_F(PrintSpooler, AListingCutOffByAHangUpIsCancelled) {
  if (!e2e::spooler::cupsd_path() || access("/usr/bin/lp", X_OK) != 0) GTEST_SKIP() << "cupsd or lp missing";
  e2e::spooler cups;
  std::string why;
  ASSERT_TRUE(cups.start(why)) << why;
  mkdir(path("bin").c_str(), 0755);
  std::ofstream(path("bin/lp")) << "#!/bin/sh\n{ sleep 60; cat; } | /usr/bin/lp \"$@\"\n";
  chmod(path("bin/lp").c_str(), 0755);
  std::string many;
  for (int i = 0; i < 10000; ++i) many += record("Name" + std::to_string(i));  // far past a pipe's buffer
  write(many);
  vt::options o = opts();
  o.env = {"CUPS_SERVER=" + cups.socket(), std::string("LPDEST=") + e2e::spooler::queue(),
           "PATH=" + path("bin") + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  vt::session s(ROSTRA_BIN, o);
  started(s);
  s.type("P");
  std::string active;
  for (int waited = 0; active.empty() && waited < 10000; waited += 50) {
    cups.run("lpstat -o", &active);
    if (active.empty()) usleep(50 * 1000);
  }
  ASSERT_NE(active, "") << "lp began its job";
  s.hang_up();
  EXPECT_EQ(s.wait_exit(10000), 128 + SIGHUP);
  cups.run("lpstat -o", &active);
  EXPECT_EQ(active, "") << "a job is left in the queue";
  std::string done;
  cups.run("lpstat -W completed -o", &done);
  EXPECT_NE(done.find(std::string(e2e::spooler::queue()) + "-"), std::string::npos) << "the job is over: " << done;
}

}  // namespace
