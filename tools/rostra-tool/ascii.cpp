// Plain ASCII helpers on strings, below the character, field and postal code.
#include "ascii.h"

std::string upper(std::string s) {
  // Bytes outside a to z stay as they are, so UTF-8 sequences pass through whole.
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

std::string trim(const std::string &s) {
  // For blanks alone a reaches b, and substr(size, 0) gives an empty string.
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Only s is folded, so a lower-case letter in lit never matches.
bool same_upper(std::string_view s, std::string_view lit) {
  if (s.size() != lit.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 32) : s[i]) != lit[i]) return false;
  return true;
}
