// Plain ASCII helpers on strings, below the character, field and postal code.
#include "core/core.h"

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

std::string trim(const std::string &s) { return std::string(trimmed(s)); }
