// The two forms of a print job: the page model that the ESC/P job reads back as, and which
// form a destination gets, asked of a real scheduler with a raw queue and a driverless
// printer's queue.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/printer/escp_model.h"
#include "ipp_printer.h"
#include "platform/printer/printer_dest.h"
#include "spooler.h"

namespace {

using pc::escp_line;
using pc::escp_run;

// The reader hands over lines through the callback keep, which carries no state of its own, so
// they collect here. read_job empties the list first, or lines of an earlier job would show up in
// the next.
std::vector<escp_line> lines_;
int keep(const escp_line &l) {
  lines_.push_back(l);
  return 0;
}

// The lines a job reads back as, fed in pieces of one byte to show that the reader keeps
// its place between pieces.
std::vector<escp_line> read_job(const std::string &job) {
  // The order is begin, feed, end. The end is needed for a last line without a line feed: in
  // "ab\n\rcd" nothing after "cd" closes it.
  lines_.clear();
  pc::escp_begin(keep);
  for (char c : job) pc::escp_feed(&c, 1);
  pc::escp_end();
  return lines_;
}

// Positions are in 1/120 inch. A character at normal pitch is 12 units wide, so column 23 lies at
// 276; a condensed one takes 7.
escp_run plain(int col, const std::string &t) { return {col * 12, t, false, false}; }
escp_run bold(int col, const std::string &t) { return {col * 12, t, true, false}; }

}  // namespace

namespace pc {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of escp_run. It makes a failed comparison show position, text and style.
void PrintTo(const escp_run &r, std::ostream *os) {
  *os << "{" << r.x << " \"" << r.text << "\"" << (r.bold ? " bold" : "") << (r.condensed ? " condensed" : "") << "}";
}
}  // namespace pc

namespace {

// Mixed pitches show how positions add up. In the condensed case "a" fills 0 to 12, "bc" starts at
// 12 and takes 2 * 7, so "d" starts at 26 and "e" at 38. In the heading, 23 blanks, 23 equals
// signs and one blank make 47 * 12 = 564, and seven condensed blanks add 49, which puts the date
// at 613.
TEST(PageModel, JobsAndTheirRuns) {
  const std::string ESC = "\x1b";
  const struct {
    const char *what;
    std::string job;
    std::vector<escp_line> lines;
  } cases[] = {
      {"text, its line ended", "ab\n\r", {{plain(0, "ab")}}},
      {"a last line without a line feed", "ab\n\rcd", {{plain(0, "ab")}, {plain(0, "cd")}}},
      {"blanks move on and end no run; trailing ones go", "  a  b   \n", {{plain(2, "a  b")}}},
      {"empty lines count", "\n\r\n\rx", {{}, {}, {plain(0, "x")}}},
      {"emphasized on and off", ESC + "Eab" + ESC + "Fcd", {{bold(0, "ab"), plain(2, "cd")}}},
      {"condensed: SI and DC2, ESC SI; 7/120 inch a character",
       "a\x0f" "bc\x12" "d" + ESC + "\x0f" "e",
       {{plain(0, "a"), {12, "bc", false, true}, {26, "d", false, false}, {38, "e", false, true}}}},
      {"ESC @ ends both", ESC + "E" + ESC + "\x0f" "a" + ESC + "@b", {{{0, "a", true, true}, {7, "b", false, false}}}},
      {"a carriage return overprints", "abc\rx\n", {{plain(0, "abc"), plain(0, "x")}}},
      {"a line feed returns the carriage too", "ab\ncd", {{plain(0, "ab")}, {plain(0, "cd")}}},
      {"code page 437 letters", "M\x81ller, K\x94nigstra\xe1" "e \x9c" "5", {{plain(0, "Müller, Königstraße £5")}}},
      {"other control bytes and unknown commands print nothing", "a\x07\x0c\x7f" "b" + ESC + "xc",
       {{plain(0, "abc")}}},
      {"the listing's heading: normal pitch, then condensed",
       std::string(23, ' ') + std::string(23, '=') + " " + ESC + "\x0f" "       (As of  05/03/24)\n\r",
       {{plain(23, std::string(23, '=')), {47 * 12 + 7 * 7, "(As of  05/03/24)", false, true}}}},
      {"the label: a line feed, the name emphasized, the address",
       ESC + "@" + ESC + "E\n\rAnna Berg" + std::string(32, ' ') + "\n\r" + ESC + "@12 Main St   \n\r\n\r",
       {{}, {bold(0, "Anna Berg")}, {plain(0, "12 Main St")}, {}}},
  };
  for (const auto &c : cases) EXPECT_EQ(read_job(c.job), c.lines) << c.what;
}

// What lp would choose, and what the scheduler says of it.
TEST(PrintDestination, ChosenAsLpChooses) {
  // The test needs a real scheduler and a printer it can talk to, so a machine without these
  // programs skips it instead of failing.
  if (!e2e::spooler::cupsd_path() || !e2e::ipp_printer::installed())
    GTEST_SKIP() << "cupsd, ippeveprinter or dbus-daemon is not installed";
  e2e::spooler cups;
  e2e::ipp_printer printer;
  std::string why;
  ASSERT_TRUE(cups.start(why)) << why;
  ASSERT_TRUE(printer.start(why)) << why;
  ASSERT_TRUE(cups.add_driverless("office", printer.uri(), why)) << why;
  // Nothing is started on this name, so it stands for a scheduler that cannot be reached.
  const std::string missing = cups.socket() + ".none";
  // Just one case expects the page form: the driverless queue, picked by PRINTER. With LPDEST also
  // set, the raw queue wins over that same PRINTER value. A raw queue, an unknown one, no default
  // and no scheduler all give the same answer, pdf false and an empty name.
  const struct {
    const char *what;
    const std::string &server;
    const char *lpdest, *printer;
    bool pdf;
    const char *name;
  } cases[] = {
      {"the raw queue", cups.socket(), e2e::spooler::queue(), nullptr, false, ""},
      {"the driverless queue", cups.socket(), nullptr, "office", true, "office"},
      {"LPDEST before PRINTER", cups.socket(), e2e::spooler::queue(), "office", false, ""},
      {"no such queue", cups.socket(), "nowhere", nullptr, false, ""},
      {"no default", cups.socket(), nullptr, nullptr, false, ""},
      {"no scheduler", missing, "office", nullptr, false, ""},
  };
  // A null value removes the variable, so that a setting of the case before, or of the user's own
  // shell, cannot decide this one.
  auto set = [](const char *var, const char *value) { value ? setenv(var, value, 1) : unsetenv(var); };
  for (const auto &c : cases) {
    setenv("CUPS_SERVER", c.server.c_str(), 1);
    cupsSetServer(nullptr);  // libcups reads CUPS_SERVER again
    set("LPDEST", c.lpdest), set("PRINTER", c.printer);
    pc::prn_dest d = pc::prn_describe(5000, [] { return 1; });
    EXPECT_EQ(d.pdf, c.pdf) << c.what;
    EXPECT_EQ(d.name, c.name) << c.what;
    if (d.pdf) {  // the printer's default medium: Letter, a quarter inch all round
      // Sizes are in points, 72 to the inch: 8.5 by 11 inches is 612 by 792, and a quarter inch is
      // 18.
      EXPECT_NEAR(d.page.width, 612, 0.1) << c.what;
      EXPECT_NEAR(d.page.height, 792, 0.1) << c.what;
      for (double m : {d.page.left, d.page.right, d.page.top, d.page.bottom}) EXPECT_NEAR(m, 18, 0.1) << c.what;
    }
  }
  // The environment belongs to the whole test process. The variables are removed first and libcups
  // told afterwards, so it does not keep the address of this test's scheduler.
  unsetenv("LPDEST"), unsetenv("PRINTER"), unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

}  // namespace
