// Plain ASCII helpers on strings (ascii.cpp): upper case and trimmed blanks, used by the
// character, field and postal code alike.
#pragma once
#include <string>
#include <string_view>

std::string upper(std::string s);  // ASCII letters only
std::string trim(const std::string &s);  // blanks and tabs at both ends
// The same, in place.
inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
// Whether s is lit (upper case) with its ASCII letters in either case: upper(s) == lit.
bool same_upper(std::string_view s, std::string_view lit);
