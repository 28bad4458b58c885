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
// Inline: the readers compare every property's name and parameters this way.
inline bool same_upper(std::string_view s, std::string_view lit) {
  if (s.size() != lit.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 32) : s[i]) != lit[i]) return false;
  return true;
}
