// The benchmark table: each figure beside abook's, judged against its goal.
#pragma once
#include <cmath>
#include <string>

namespace bench {

// What a figure must reach: at most limit (NAN: none), and, with vs_abook, at most abook's
// figure. text, when given, is the goal as the table shows it.
struct goal {
  double limit = NAN;
  bool vs_abook = false;
  std::string text;
};

// A figure of ours (NAN or below 0: not measured) and abook's (NAN: none).
void add(const std::string &figure, double ours, double abook, int prec, const std::string &unit, const goal &g);
// The lower bound of the figure added last (bytes; NAN: none), shown beside it.
void bound(double lower);
// A figure shown for information only: not judged.
void report(const std::string &figure, double ours, int prec, const std::string &unit);
// Prints the table; the number of figures that missed their goal.
int print_table();

std::string num(double v, int prec = 0);

}  // namespace bench
