// Look-up: which records a name or a phone number finds, and the line a record prints as
// for mail clients and scripts (tab-separated fields, trailing blanks left out).
#include <cstring>

#include "core/core.h"
#include "export/export_p.h"
#include "layout.h"

std::string query_header() {
  std::string s;
  for (int k = 0; k < NFIELDS; ++k) s += std::string(k ? "\t" : "") + rec_field[k].name;
  return s + "\n";
}

// TEXT in the last name, the first name or "first last", letters compared as upper case.
bool name_matches(const char *rec, const std::string &text) {
  std::string t = upper(text);
  std::string last = upper(get_field(rec, FLD_LNAME)), first = upper(get_field(rec, FLD_FNAME));
  return last.find(t) != std::string::npos || first.find(t) != std::string::npos ||
         join_nonempty({first, last}, " ").find(t) != std::string::npos;
}

std::string digits_of(const std::string &s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Digits only. Equal digits match; so do numbers where the shorter one, of at least seven
// digits, ends the longer (a stored number without its area code, a caller with a country code).
bool phone_matches(const char *rec, const std::string &digits) {
  std::string mine = digits_of(get_field(rec, FLD_PHONE));
  if (mine.empty() || digits.empty()) return false;
  if (mine == digits) return true;
  const std::string &shorter = mine.size() < digits.size() ? mine : digits;
  const std::string &longer = mine.size() < digits.size() ? digits : mine;
  return shorter.size() >= 7 && longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0;
}
