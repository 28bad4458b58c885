// Printing: the bytes of the mailing label and the listing as the spooler client receives
// them, and what the user sees when the client is missing, fails or hangs.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/machine/keys.h"
#include "machine.h"
#include "platform/printer/printer.h"

namespace {

// The literal for ESC E is split because a hex escape takes in every hex digit that follows, and E
// is one.
const std::string ESC_AT = "\x1b@", ESC_E = "\x1b" "E", ESC_SI = "\x1b\x0f";

// The text may have at most 40 characters; a longer one would make the unsigned subtraction wrap
// round to a huge count.
std::string l40(const std::string &s) { return s + std::string(40 - s.size(), ' '); }
// The form expected for a field cut short by a NUL: the text that is left stands at the right end,
// so "12 Ma" follows 35 blanks.
std::string r40(const std::string &s) { return std::string(40 - s.size(), ' ') + s; }
std::string f(const std::string &s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

// The name line comes between ESC E and the second ESC @, so it alone is emphasized. Six bytes
// precede the name: two for each escape command and two for the empty line.
std::string label(const std::string &name, const std::string &a1, const std::string &a2, const std::string &a3) {
  return ESC_AT + ESC_E + "\n\r" + name + " \n\r" + ESC_AT + a1 + " \n\r" + a2 + " \n\r" + a3 + " \n\r\n\r";
}

// The listing's heading for 3 May 2024.
std::string heading() {
  return ESC_AT + ESC_E + "\n\r" + std::string(24, ' ') + "Address/Phone Listing\n\r" + ESC_AT +
         std::string(23, ' ') + std::string(23, '=') + " " + ESC_SI + "       (As of  05/03/24)\n\r\n\r\n\r";
}

// A listing line from its 130 columns; a NUL ends the text, which is right-aligned in 131.
std::string list_line(std::string text) {
  // Without a NUL, find returns npos, the largest value, and min keeps the full length. A full
  // line of 130 columns then gets one blank in front; a line cut at 47 characters gets 84.
  text.resize(std::min(text.find('\0'), text.size()));
  return std::string(131 - text.size(), ' ') + text + "\n\r\n\r";
}

int critical_calls = 0;
// Stands in for the program's critical-error handler and counts its calls in a global, as the
// handler gets only numbers. In DOS's handler convention bit 15 of ax is set for an error that is
// not a disk error.
int count_critical(int, int ax, int, int) {
  ++critical_calls;
  EXPECT_TRUE(ax & 0x8000) << "a printer failure is a device error";
  pc::hardretn(-1);
  return 0;
}

// A fake `lp` first on PATH: it records its arguments, then does what the test asks with
// the job on its stdin.
class Print : public ::testing::Test {
 protected:
  temp_dir d;
  // Read while the fixture is constructed, before SetUp changes PATH, so TearDown can put the
  // user's value back.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/bin:/usr/bin";

  // No scheduler answers, whatever runs on this machine: the stand-in lp gets the ESC/P job.
  void SetUp() override {
    setenv("PATH", (d.path + ":" + old_path).c_str(), 1);
    setenv("CUPS_SERVER", d.file("no-scheduler").c_str(), 1);
    cupsSetServer(nullptr);
  }
  // The environment, the time limit and the record list outlive a test object, so they are put
  // back here even when an assertion has ended the test early.
  void TearDown() override {
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    pc::prn_time_limit_ms = 30000;
    free_list();
  }
  // The arguments are written one to a line before the script does anything else, so the args file
  // exists even if the client then fails.
  void fake_lp(const std::string &then) {
    std::string path = d.file("lp");
    // The stream is a temporary, closed at the end of this statement. A script still open for
    // writing could be refused when it is run.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << d.file("args") << "\n" << then << "\n";
    chmod(path.c_str(), 0755);
  }
  void lp_takes_the_job() { fake_lp("cat > " + d.file("job")); }
  std::string job() { return read_file(d.file("job")); }
  // Tells that the client was started, not that it received or accepted the job.
  bool job_sent() {
    struct stat st;
    return stat(d.file("args").c_str(), &st) == 0;
  }
  // Runs the program on these records until the keys run out.
  void run(const std::string &records, std::initializer_list<int> keys) {
    write_file(d.file("a.dbf"), records);
    hl::reset();
    hl::keys(keys);
    run_program({d.file("a.dbf")});
  }
  std::string message() { return hl::text(3, 25, 31); }
};

TEST_F(Print, LabelBytes) {
  const struct { const char *what; std::string rec, expect; } cases[] = {
      {"plain",
       record("Berg", "Anna").categ("F").phone("555-1234").addr1("12   Main St").addr2("Springfield").addr3("USA"),
       label(l40("Anna Berg"), l40("12   Main St"), l40("Springfield"), l40("USA"))},
      {"runs of blanks fold", record("Berg", "  Mary  Ann"), label(l40(" Mary Ann Berg"), l40(""), l40(""), l40(""))},
      {"blank first name", record("Berg"), label(l40(" Berg"), l40(""), l40(""), l40(""))},
      {"all blank", record(""), label(l40(" "), l40(""), l40(""), l40(""))},
      {"star joins the names", record("*Northwest", "ern Supply").addr1("1 Dock Rd"),
       label(l40("Northwestern Supply"), l40("1 Dock Rd"), l40(""), l40(""))},
      {"NUL in an address", record("Berg", "Anna").addr1(std::string("12 Ma\0n St", 10)).addr3(std::string("\0", 1)),
       label(l40("Anna Berg"), r40("12 Ma"), l40(""), r40(""))},
      {"NUL in the first name", record("Berg", std::string("An\0a", 4)), label(r40("An"), l40(""), l40(""), l40(""))},
  };
  // Quiet, named for this run alone (so that a job given up can be cancelled), raw.
  const std::regex job_args("-s\n-t\nrostra job " + std::to_string(getpid()) + "\\.[0-9]+\n-o\nraw\n");
  for (const auto &c : cases) {
    lp_takes_the_job();
    run(c.rec, {'L'});
    EXPECT_EQ(job(), c.expect) << c.what;
    EXPECT_TRUE(std::regex_match(read_file(d.file("args")), job_args)) << read_file(d.file("args"));
    EXPECT_EQ(message(), std::string(msg_clear, 31)) << c.what;
    std::remove(d.file("job").c_str());
    free_list();
  }
}

TEST_F(Print, LabelOfTheCurrentRecordAndOfAnEmptyList) {
  lp_takes_the_job();
  run(record("Adams", "Al") + record("Berg", "Anna"), {pc::key::DOWN, 'l'});  // Down: Berg is current
  // Skips the six bytes of commands and line ends that come before the name.
  EXPECT_EQ(job().substr(6, 9), "Anna Berg");
  free_list();
  // job_sent looks for this file, which the first job has just left behind.
  std::remove(d.file("args").c_str());
  run("", {'L'});
  EXPECT_FALSE(job_sent());
  EXPECT_EQ(message(), std::string(msg_empty_file, 31));
}

TEST_F(Print, Listing) {
  lp_takes_the_job();
  // The day comes before the month in this structure: {2024, 3, 5} prints as 05/03/24.
  const pc::date may3{2024, 3, 5};
  run("", {});
  today = may3;  // the date read at start-up, whatever the clock says now
  ASSERT_EQ(check_printer(), 1);
  print_list();
  EXPECT_EQ(job(), heading() + ESC_AT) << "an empty list";

  run(record("*Northwest", "ern Supply")
              .categ("B")
              .phone("555-0001")
              .addr1("1 Dock Rd")
              .addr2("Suite 4")
              .addr3("Portland")
              .udate("01/02/24") +
          record("Berg", "Anna")
              .categ("F")
              .phone("555-1234")
              .addr1("12 Main St")
              .addr2("Springfield")
              .addr3("USA")
              .udate("12/31/23") +
          record("Cole", "Ed").categ("X").addr1(std::string("1 A\0B St", 8)).addr2("Elm"),
      {});
  today = may3;
  print_list();
  // The starred name has no blank after its first ten columns but three after the next fifteen,
  // where the others have one and two. Both add up to 28, so the phone column stays in line. The
  // NUL in the last address ends that whole line, so its later fields are missing too.
  EXPECT_EQ(job(), heading() +
                       list_line(f("*Northwest", 10) + f("ern Supply", 15) + "   " + f("555-0001", 14) + "  " +
                                 f("1 Dock Rd", 25) + " " + f("Suite 4", 25) + " " + f("Portland", 20) + " " +
                                 "01/02/24" + "  " + f("B", 3)) +
                       list_line(f("Berg", 10) + " " + f("Anna", 15) + "  " + f("555-1234", 14) + "  " +
                                 f("12 Main St", 25) + " " + f("Springfield", 25) + " " + f("USA", 20) + " " +
                                 "12/31/23" + "  " + f("F", 3)) +
                       list_line(f("Cole", 10) + " " + f("Ed", 15) + "  " + f("", 14) + "  " + "1 A") + ESC_AT);
}

TEST_F(Print, NoClientOnPath) {
  temp_dir empty;
  setenv("PATH", empty.path.c_str(), 1);
  for (int key : {'L', 'P'}) {
    run(record("Berg", "Anna"), {key, 'x'});  // the program goes on: x is a wrong key
    EXPECT_EQ(hl::keys_left(), 0);
    // A second run stops right after the print key, so the message is read before another key can
    // change the line.
    run(record("Berg", "Anna"), {key});
    EXPECT_EQ(message(), std::string(msg_check_prin, 31)) << char(key);
  }
  EXPECT_FALSE(job_sent());
}

// Each failed job shows the printer message once and the program goes on.
TEST_F(Print, ClientFailures) {
  std::string many;
  for (int i = 0; i < 400; ++i) many += record("Name" + std::to_string(i));  // past a pipe's buffer
  const struct { const char *what; std::string lp; } cases[] = {
      {"takes the job, then exits with an error", "cat > /dev/null; exit 1"},
      {"exits without reading: the pipe breaks", "exit 1"},
      {"killed by a signal", "kill -9 $$"},
  };
  for (const auto &c : cases) {
    fake_lp(c.lp);
    for (int key : {'L', 'P'}) {
      run(many, {key});
      EXPECT_EQ(message(), std::string(msg_check_prin, 31)) << c.what << " " << char(key);
      critical_calls = 0;
      // Set after the run, for the direct call below, which prints from the records that run left
      // in the list.
      pc::harderr(count_critical);
      if (key == 'L') print_label(); else print_list();
      EXPECT_EQ(critical_calls, 1) << c.what << " " << char(key);
      free_list();
    }
  }
}

TEST_F(Print, ClientThatNeverEndsIsGivenUp) {
  // exec keeps the shell's process number, so the number written to the file is that of the
  // sleeping client itself and not of a parent.
  fake_lp("echo $$ > " + d.file("pid") + "; exec sleep 60");
  pc::prn_time_limit_ms = 300;
  auto start = std::chrono::steady_clock::now();
  run(record("Berg", "Anna"), {'L'});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(message(), std::string(msg_check_prin, 31));
  EXPECT_LT(took, std::chrono::seconds(5));
  // The lower bound shows that the client was given its full time; the upper one, far below the 60
  // seconds of sleep, that the program did not wait for it to end.
  EXPECT_GE(took, std::chrono::milliseconds(300));
  int pid = std::atoi(read_file(d.file("pid")).c_str());
  // atoi gives 0 for an empty file, and kill with process 0 would ask about the test's own group.
  ASSERT_GT(pid, 0);
  // Signal 0 sends nothing and only asks whether the process exists. One that has ended but was
  // not waited for still counts as existing, so ESRCH proves both.
  EXPECT_EQ(kill(pid, 0), -1) << "the client is ended and reaped";
  EXPECT_EQ(errno, ESRCH);
}

// A listing given up half-way (the client reads too slowly for the time limit) is never
// handed on: the client, here a wrapper whose slow reader would pass on whatever it got
// once its input ended, is ended with everything it started while its input is still open.
bool gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  return !(stat >> pid_field >> name >> state) || state == "Z";
}

TEST_F(Print, AListingGivenUpIsNeverHandedOn) {
  fake_lp("sh -c 'echo $$ > " + d.file("reader") + "; sleep 0.5; cat > " + d.file("job") + " && echo whole > " +
          d.file("eof") + "'");
  std::string many;
  for (int i = 0; i < 10000; ++i) many += record("Name" + std::to_string(i));  // far past a pipe's buffer
  pc::prn_time_limit_ms = 300;
  run(many, {'P'});
  EXPECT_EQ(message(), std::string(msg_check_prin, 31));
  int reader = 0;
  for (int i = 0; i < 500 && !reader; ++i) {
    reader = std::atoi(read_file(d.file("reader")).c_str());
    if (!reader) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // (A reader that never started hands on nothing either.)
  for (int i = 0; reader && i < 500 && !gone(reader); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(!reader || gone(reader)) << "the reader is ended with the client";
  EXPECT_FALSE(std::ifstream(d.file("eof")).good()) << "the half listing was handed on as a whole one";
}

}  // namespace
