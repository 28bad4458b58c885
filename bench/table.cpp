// The benchmark table.
#include "table.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

namespace {
struct row {
  std::string figure, ours, goal, abook, bound;
  int pass;  // 1 pass, 0 fail, -1 not measured or not judged
};
std::vector<row> rows;
}  // namespace

std::string num(double v, int prec) {
  if (std::isnan(v)) return "n/a";
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", prec, v);
  return b;
}

// A figure within its goal passes whatever abook's is, unless the goal is abook's.
void add(const std::string &figure, double ours, double abook, int prec, const std::string &unit, const goal &g) {
  std::string text = g.text;
  if (text.empty()) {
    if (!std::isnan(g.limit)) text = "<= " + num(g.limit, prec) + unit;
    if (g.vs_abook) text += (text.empty() ? "" : " and ") + std::string("<= abook's");
  }
  row r{figure, num(ours, prec) + unit, text, std::isnan(abook) ? "-" : num(abook, prec) + unit, "-", -1};
  const bool measured = !std::isnan(ours) && ours >= 0 && (!g.vs_abook || !std::isnan(abook));
  if (measured) r.pass = (std::isnan(g.limit) || ours <= g.limit) && (!g.vs_abook || ours <= abook);
  if (std::isnan(ours) || ours < 0) r.ours = "n/a";
  rows.push_back(r);
}

void bound(double lower) {
  if (!rows.empty()) rows.back().bound = num(lower);
}

void report(const std::string &figure, double ours, int prec, const std::string &unit) {
  rows.push_back(row{figure, num(ours, prec) + unit, "reported", "-", "-", -1});
}

// The lower-bound column only in a table with a bound in it.
int print_table() {
  const bool bounds = std::any_of(rows.begin(), rows.end(), [](const row &r) { return r.bound != "-"; });
  const std::string head = bounds ? " | lower bound" : "";
  std::printf("\n%-48s | %-14s | %-30s | %-12s | %s%s\n", "figure", "ROSTRA", "goal", "abook", "pass/fail",
              head.c_str());
  std::printf("%s\n", std::string(bounds ? 138 : 124, '-').c_str());
  int failed = 0;
  for (const auto &r : rows) {
    const char *pass = r.pass == 1 ? "pass" : r.pass == 0 ? "FAIL" : "-";
    if (bounds)
      std::printf("%-48s | %-14s | %-30s | %-12s | %-9s | %s\n", r.figure.c_str(), r.ours.c_str(), r.goal.c_str(),
                  r.abook.c_str(), pass, r.bound.c_str());
    else
      std::printf("%-48s | %-14s | %-30s | %-12s | %s\n", r.figure.c_str(), r.ours.c_str(), r.goal.c_str(),
                  r.abook.c_str(), pass);
    failed += r.pass == 0;
  }
  return failed;
}

}  // namespace bench
