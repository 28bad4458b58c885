// The page model of a print job: the Epson ESC/P bytes that the print routines build, read
// back as lines of runs of text, each run in one style. The PDF writer draws from it, so a
// PDF always shows what the ESC/P printer would print. Only the codes the program sends are
// acted on; any other control byte prints nothing.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace pc {

// Across a line, positions count in 1/120 inch from the left edge of the text: a character
// takes 12 at the printer's 10 characters an inch, 7 in condensed print (17.1 an inch).
constexpr int escp_pitch_normal = 12, escp_pitch_condensed = 7;

struct escp_run {
  int x;             // where the run's first character stands
  std::string text;  // UTF-8, without blanks at either end
  bool bold;         // emphasized (ESC E)
  bool condensed;    // condensed (SI, ESC SI)
};
bool operator==(const escp_run &a, const escp_run &b);

// One printed line, its runs left to right in the order the job gave them (a carriage
// return may make them overlap, as the printer overprints).
using escp_line = std::vector<escp_run>;

// Reads one job: escp_begin starts it, escp_feed takes its bytes in pieces of any size and
// hands each line that a line feed ends to line_done, escp_end hands on a last line that
// no line feed ended, when it has text. One job at a time.
using escp_line_done = int (*)(const escp_line &line);  // 0 goes on; else the reading stops
void escp_begin(escp_line_done line_done);
int escp_feed(const char *bytes, std::size_t n);  // 0, or what line_done returned
int escp_end();

}  // namespace pc
