// The benchmark table.
#include "table.h"

#include <cstdio>
#include <vector>

namespace bench {

namespace {
struct row {
  std::string figure, ours, goal, abook;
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
  row r{figure, num(ours, prec) + unit, text, std::isnan(abook) ? "-" : num(abook, prec) + unit, -1};
  const bool measured = !std::isnan(ours) && ours >= 0 && (!g.vs_abook || !std::isnan(abook));
  if (measured) r.pass = (std::isnan(g.limit) || ours <= g.limit) && (!g.vs_abook || ours <= abook);
  if (std::isnan(ours) || ours < 0) r.ours = "n/a";
  rows.push_back(r);
}

void report(const std::string &figure, double ours, int prec, const std::string &unit) {
  rows.push_back(row{figure, num(ours, prec) + unit, "reported", "-", -1});
}

int print_table() {
  std::printf("\n%-48s | %-14s | %-30s | %-12s | %s\n", "figure", "ROSTRA", "goal", "abook", "pass/fail");
  std::printf("%s\n", std::string(124, '-').c_str());
  int failed = 0;
  for (const auto &r : rows) {
    std::printf("%-48s | %-14s | %-30s | %-12s | %s\n", r.figure.c_str(), r.ours.c_str(), r.goal.c_str(),
                r.abook.c_str(), r.pass == 1 ? "pass" : r.pass == 0 ? "FAIL" : "-");
    failed += r.pass == 0;
  }
  return failed;
}

}  // namespace bench
