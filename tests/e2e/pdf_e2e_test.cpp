// Printing on a driverless printer, as most printers sold today are: the real program hands
// L and P to lp, a private CUPS scheduler sends them through an IPP Everywhere queue
// (lpadmin -m everywhere) to ippeveprinter, and the documents that arrive are PDFs whose
// text, faces and pages are those of the label and the listing. A queue that refuses the
// job gets nothing, and the program says so.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>

#include "fixture.h"
#include "ipp_printer.h"
#include "spooler.h"

namespace {

// What a command prints on its standard output.
std::string output(const std::string &cmd) {
  std::string out;
  if (std::FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The lines of text of a PDF (pages from..to), as they stand on the page, without the
// blank ones and the blanks at either end.
std::vector<std::string> text_lines(const std::string &pdf, int from = 1, int to = 0) {
  std::string range = " -f " + std::to_string(from) + (to ? " -l " + std::to_string(to) : "");
  std::istringstream all(output("pdftotext -layout" + range + " '" + pdf + "' -"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(all, l);) {
    auto a = l.find_first_not_of(" \f"), b = l.find_last_not_of(' ');
    if (a != std::string::npos) lines.push_back(l.substr(a, b - a + 1));
  }
  return lines;
}

// Whether the words stand in line in this order.
bool in_order(const std::string &line, const std::vector<std::string> &words) {
  std::size_t at = 0;
  for (const auto &w : words) {
    if ((at = line.find(w, at)) == std::string::npos) return false;
    at += w.size();
  }
  return true;
}

class PrintDriverless : public e2e::test {};

TEST_F(PrintDriverless, LabelAndListingArriveAsPdf) {
  if (!e2e::spooler::cupsd_path() || !e2e::ipp_printer::installed() || output("command -v pdftotext").empty())
    GTEST_SKIP() << "cupsd, ippeveprinter, dbus-daemon or poppler-utils is not installed";
  e2e::spooler cups;
  e2e::ipp_printer printer;
  std::string why;
  ASSERT_TRUE(cups.start(why)) << why;
  ASSERT_TRUE(printer.start(why)) << why;
  ASSERT_TRUE(cups.add_driverless("office", printer.uri(), why)) << why;
  // Forty people fill more than a Letter page of listing; two have letters of code page 437.
  write(record("Berg", "Anna").categ("F").phone("555-1234").addr1("12 Main St").addr2("Springfield").addr3("USA")
            .udate("01/02/24") +
        record("M\x81ller", "J\x81rgen").categ("KUN").phone("(030)555-0123").addr1("K\x94nigstra\xe1" "e 5")
            .addr2("10115 Berlin").addr3("Deutschland").udate("05/06/24") +
        e2e::book(38));
  setenv("CUPS_SERVER", cups.socket().c_str(), 1);
  setenv("LPDEST", "office", 1);
  vt::session s(ROSTRA_BIN, opts());
  unsetenv("CUPS_SERVER"), unsetenv("LPDEST");
  started(s);

  s.key("Down");  // Müller's label; x's message means the job was handed over
  s.type("L");
  s.type("x");
  ASSERT_TRUE(s.wait_text("Wrong key pressed.", 20000)) << s.dump();
  s.key("Down");
  ASSERT_TRUE(s.wait_text("Name00")) << s.dump();
  s.type("P");
  s.type("x");
  ASSERT_TRUE(s.wait_until([&] { return s.dump().find("Wrong key pressed.") != std::string::npos; }, 20000));
  auto docs = printer.documents(2);
  ASSERT_EQ(docs.size(), 2u);
  for (const auto &d : docs) {
    EXPECT_EQ(d.format, "application/pdf");
    EXPECT_NE(output("pdfinfo '" + d.path + "'").find("612 x 792 pts"), std::string::npos) << "the queue's Letter";
  }
  const std::string &label = docs[0].path, &listing = docs[1].path;

  EXPECT_EQ(text_lines(label),
            (std::vector<std::string>{"Jürgen Müller", "Königstraße 5", "10115 Berlin", "Deutschland"}));
  const std::string fonts = output("pdffonts '" + label + "'");
  EXPECT_NE(fonts.find("DejaVuSansMono-Bold"), std::string::npos) << fonts;  // the name line
  EXPECT_NE(fonts.find("DejaVuSansMono "), std::string::npos) << fonts;      // the address

  // The heading on the first page only; each record whole on one line, in list order.
  const std::string info = output("pdfinfo '" + listing + "'");
  EXPECT_EQ(std::atoi(info.c_str() + std::min(info.find("Pages:") + 6, info.size())), 2) << info;
  auto first = text_lines(listing, 1, 1), second = text_lines(listing, 2, 2);
  ASSERT_GE(first.size(), 4u);
  std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%m/%d/%y", std::localtime(&now));
  EXPECT_EQ(first[0], "Address/Phone Listing");
  EXPECT_TRUE(in_order(first[1], {"=======================", std::string("(As of ") + date + ")"})) << first[1];
  EXPECT_TRUE(in_order(first[2], {"Berg", "Anna", "555-1234", "12 Main St", "Springfield", "USA", "01/02/24", "F"}))
      << first[2];
  EXPECT_TRUE(in_order(first[3], {"Müller", "Jürgen", "(030)555-0123", "Königstraße 5", "10115 Berlin",
                                  "Deutschland", "05/06/24", "KUN"}))
      << first[3];
  std::vector<std::string> records(first.begin() + 2, first.end());
  records.insert(records.end(), second.begin(), second.end());
  ASSERT_EQ(records.size(), 40u);
  for (int i = 0; i < 38; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "Name%02d", i);
    EXPECT_TRUE(in_order(records[2 + i], {name, "Ann", "(555)123-4567", "1 Main Street", "Springfield", "12/01/26",
                                          "FRI"}))
        << records[2 + i];
  }
  for (const auto &l : second) EXPECT_EQ(l.find("Address/Phone"), std::string::npos);

  // A queue that refuses jobs: the printer message, and no job is left behind.
  ASSERT_EQ(cups.run("cupsreject office"), 0);
  s.type("L");
  ASSERT_TRUE(s.wait_text("Ready printer and try again.", 20000)) << s.dump();
  std::string jobs;
  cups.run("lpstat -W all -o office", &jobs);
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), '\n'), 2) << jobs;
  s.key("Esc");
  EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
